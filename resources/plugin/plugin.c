/* A stand-in for the Orvik plug-in binary: a genuine 64-bit Windows DLL that exists to
   carry a version resource, so installs and version reads can be exercised without the
   real plug-in. */

__declspec(dllexport) const char* OrvikPluginName (void)
{
    return "Orvik";
}
