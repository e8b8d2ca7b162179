/* Holds files or folders open as a running host or a scanner can: readable by
   others, but neither deletable nor renamable while held (no FILE_SHARE_DELETE).
   Writes "held" to the file named first once every other one is open, then
   waits until it is ended.

     hold_open.exe <ready file> <file or folder>...
*/
#include <windows.h>
#include <stdio.h>

int wmain (int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;

    for (int i = 2; i < argc; ++i)
    {
        /* Backup semantics let a folder open too; a file opens as ever. */
        HANDLE h = CreateFileW (argv[i], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);

        if (h == INVALID_HANDLE_VALUE)
        {
            fwprintf (stderr, L"cannot open %ls: %lu\n", argv[i], GetLastError());
            return 1;
        }
    }

    FILE* ready = _wfopen (argv[1], L"w");

    if (ready == NULL)
        return 1;

    fputs ("held", ready);
    fclose (ready);
    Sleep (INFINITE);
    return 0;
}
