/* Holds files or folders open as a running host or a scanner can: readable by
   others, but neither deletable nor renamable while held (no FILE_SHARE_DELETE).
   With --load, loads each file as a host loads a plug-in, as code: Windows then
   lets it be renamed but not deleted. Writes "held" to the ready file once
   every one is held, then waits until it is ended.

     hold_open.exe [--load] <ready file> <file or folder>...
*/
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int wmain (int argc, wchar_t** argv)
{
    const int load = argc > 1 && wcscmp (argv[1], L"--load") == 0;
    const int first = load ? 3 : 2;

    if (argc <= first)
        return 2;

    for (int i = first; i < argc; ++i)
    {
        /* Backup semantics let a folder open too; a file opens as ever. */
        const int held = load ? LoadLibraryW (argv[i]) != NULL
                              : CreateFileW (argv[i], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, NULL) != INVALID_HANDLE_VALUE;
        if (! held)
        {
            fwprintf (stderr, L"cannot hold %ls: %lu\n", argv[i], GetLastError());
            return 1;
        }
    }

    FILE* ready = _wfopen (argv[first - 1], L"w");

    if (ready == NULL)
        return 1;

    fputs ("held", ready);
    fclose (ready);
    Sleep (INFINITE);
    return 0;
}
