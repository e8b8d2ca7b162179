/* A stand-in for dxgi.dll, for running the installer under Wine 8 in the tests.

   JUCE's windows repaint only when a display reports a vertical blank: a thread per
   monitor waits in IDXGIOutput::WaitForVBlank, and each return asks the window to
   redraw what changed. Wine 8 does not implement that call (it fails at once), so
   under Wine the window keeps its first picture for good: clicks and hovers change
   the program's state, but never the screen.

   This DLL gives JUCE what a real Windows gives it: one adapter with one output, the
   primary monitor, whose vertical blank comes 60 times a second. It offers nothing
   else; JUCE asks dxgi.dll for nothing else. The tests put it into their Wine
   prefix's system folder and tell Wine to prefer it to its own. */

#define COBJMACROS
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <dxgi.h>

/* The three objects live as long as the process; reference counts are kept only
   to answer AddRef and Release sensibly. */
static IDXGIFactory factory;
static IDXGIAdapter adapter;
static IDXGIOutput output;
static LONG references = 1;

static ULONG STDMETHODCALLTYPE add_ref (void* self)
{
    (void) self;
    return (ULONG) InterlockedIncrement (&references);
}

static ULONG STDMETHODCALLTYPE release (void* self)
{
    (void) self;
    return (ULONG) InterlockedDecrement (&references);
}

static HRESULT query (void* self, REFIID iid, void** object, REFIID own_iid, REFIID parent_iid)
{
    if (IsEqualIID (iid, &IID_IUnknown) || IsEqualIID (iid, &IID_IDXGIObject)
        || IsEqualIID (iid, own_iid) || (parent_iid != NULL && IsEqualIID (iid, parent_iid)))
    {
        *object = self;
        add_ref (self);
        return S_OK;
    }

    *object = NULL;
    return E_NOINTERFACE;
}

static HRESULT STDMETHODCALLTYPE not_implemented (void)
{
    return E_NOTIMPL;
}

/* IDXGIObject's private data and parent: unused by JUCE. */
static HRESULT STDMETHODCALLTYPE set_private_data (void* self, REFGUID guid, UINT size, const void* data)
{
    (void) self; (void) guid; (void) size; (void) data;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE set_private_data_interface (void* self, REFGUID guid, const IUnknown* object)
{
    (void) self; (void) guid; (void) object;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE get_private_data (void* self, REFGUID guid, UINT* size, void* data)
{
    (void) self; (void) guid; (void) size; (void) data;
    return DXGI_ERROR_NOT_FOUND;
}

static HRESULT STDMETHODCALLTYPE get_parent (void* self, REFIID iid, void** parent)
{
    (void) self; (void) iid;
    *parent = NULL;
    return E_NOINTERFACE;
}

/*------------------------------------------------------------------------------
  The output: the primary monitor, with a vertical blank every 16 ms. */

static HRESULT STDMETHODCALLTYPE output_query (IDXGIOutput* self, REFIID iid, void** object)
{
    return query (self, iid, object, &IID_IDXGIOutput, NULL);
}

static HRESULT STDMETHODCALLTYPE output_get_desc (IDXGIOutput* self, DXGI_OUTPUT_DESC* desc)
{
    (void) self;
    if (desc == NULL)
        return E_INVALIDARG;

    const POINT origin = { 0, 0 };
    HMONITOR monitor = MonitorFromPoint (origin, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info;
    ZeroMemory (&info, sizeof (info));
    info.cbSize = sizeof (info);
    GetMonitorInfoW (monitor, &info);

    ZeroMemory (desc, sizeof (*desc));
    lstrcpynW (desc->DeviceName, L"\\\\.\\DISPLAY1", 32);
    desc->DesktopCoordinates = info.rcMonitor;
    desc->AttachedToDesktop = TRUE;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc->Monitor = monitor;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE output_wait_for_vblank (IDXGIOutput* self)
{
    (void) self;
    Sleep (16);
    return S_OK;
}

static IDXGIOutputVtbl output_vtbl = {
    output_query,
    (ULONG (STDMETHODCALLTYPE*) (IDXGIOutput*)) add_ref,
    (ULONG (STDMETHODCALLTYPE*) (IDXGIOutput*)) release,
    (void*) set_private_data,
    (void*) set_private_data_interface,
    (void*) get_private_data,
    (void*) get_parent,
    output_get_desc,
    (void*) not_implemented, /* GetDisplayModeList */
    (void*) not_implemented, /* FindClosestMatchingMode */
    output_wait_for_vblank,
    (void*) not_implemented, /* TakeOwnership */
    (void*) not_implemented, /* ReleaseOwnership (returns nothing; never called) */
    (void*) not_implemented, /* GetGammaControlCapabilities */
    (void*) not_implemented, /* SetGammaControl */
    (void*) not_implemented, /* GetGammaControl */
    (void*) not_implemented, /* SetDisplaySurface */
    (void*) not_implemented, /* GetDisplaySurfaceData */
    (void*) not_implemented, /* GetFrameStatistics */
};

/*------------------------------------------------------------------------------
  The adapter, with that one output. */

static HRESULT STDMETHODCALLTYPE adapter_query (IDXGIAdapter* self, REFIID iid, void** object)
{
    return query (self, iid, object, &IID_IDXGIAdapter, NULL);
}

static HRESULT STDMETHODCALLTYPE adapter_enum_outputs (IDXGIAdapter* self, UINT index, IDXGIOutput** result)
{
    (void) self;
    if (result == NULL)
        return E_INVALIDARG;

    if (index != 0)
    {
        *result = NULL;
        return DXGI_ERROR_NOT_FOUND;
    }

    add_ref (&output);
    *result = &output;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE adapter_get_desc (IDXGIAdapter* self, DXGI_ADAPTER_DESC* desc)
{
    (void) self;
    if (desc == NULL)
        return E_INVALIDARG;

    ZeroMemory (desc, sizeof (*desc));
    lstrcpynW (desc->Description, L"Vertical blank for tests", 128);
    return S_OK;
}

static IDXGIAdapterVtbl adapter_vtbl = {
    adapter_query,
    (ULONG (STDMETHODCALLTYPE*) (IDXGIAdapter*)) add_ref,
    (ULONG (STDMETHODCALLTYPE*) (IDXGIAdapter*)) release,
    (void*) set_private_data,
    (void*) set_private_data_interface,
    (void*) get_private_data,
    (void*) get_parent,
    adapter_enum_outputs,
    adapter_get_desc,
    (void*) not_implemented, /* CheckInterfaceSupport */
};

/*------------------------------------------------------------------------------
  The factory, with that one adapter. */

static HRESULT STDMETHODCALLTYPE factory_query (IDXGIFactory* self, REFIID iid, void** object)
{
    return query (self, iid, object, &IID_IDXGIFactory, NULL);
}

static HRESULT STDMETHODCALLTYPE factory_enum_adapters (IDXGIFactory* self, UINT index, IDXGIAdapter** result)
{
    (void) self;
    if (result == NULL)
        return E_INVALIDARG;

    if (index != 0)
    {
        *result = NULL;
        return DXGI_ERROR_NOT_FOUND;
    }

    add_ref (&adapter);
    *result = &adapter;
    return S_OK;
}

static IDXGIFactoryVtbl factory_vtbl = {
    factory_query,
    (ULONG (STDMETHODCALLTYPE*) (IDXGIFactory*)) add_ref,
    (ULONG (STDMETHODCALLTYPE*) (IDXGIFactory*)) release,
    (void*) set_private_data,
    (void*) set_private_data_interface,
    (void*) get_private_data,
    (void*) get_parent,
    factory_enum_adapters,
    (void*) not_implemented, /* MakeWindowAssociation */
    (void*) not_implemented, /* GetWindowAssociation */
    (void*) not_implemented, /* CreateSwapChain */
    (void*) not_implemented, /* CreateSoftwareAdapter */
};

static IDXGIFactory factory = { &factory_vtbl };
static IDXGIAdapter adapter = { &adapter_vtbl };
static IDXGIOutput output = { &output_vtbl };

__declspec (dllexport) HRESULT WINAPI CreateDXGIFactory (REFIID iid, void** result)
{
    if (result == NULL)
        return E_INVALIDARG;

    return factory_query (&factory, iid, result);
}

__declspec (dllexport) HRESULT WINAPI CreateDXGIFactory1 (REFIID iid, void** result)
{
    return CreateDXGIFactory (iid, result);
}
