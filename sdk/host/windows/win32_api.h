// Every Win32 call of the Windows host, as one table of function pointers. The host
// uses the real functions (win32()); a test hands a facet a copy with fakes in place
// of kernel32, user32, shell32, advapi32, setupapi and cfgmgr32.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format off: the order of these headers matters.
#include <cfgmgr32.h>
#include <dbt.h>
#include <setupapi.h>
#include <shlobj.h>
// clang-format on

namespace wqx::host::windows_host {

#define WQX_WIN32_CALLS(X)                                                                                 \
    /* kernel32 */                                                                                          \
    X(GetVersionExA) X(GetDriveTypeA) X(GetVolumeInformationA) X(CreateFileA) X(DeviceIoControl)            \
    X(FlushFileBuffers) X(CloseHandle) X(GetLastError) X(LoadLibraryA) X(GetProcAddress) X(FreeLibrary)     \
    X(CreateEventA) X(ResetEvent) X(WaitForSingleObject) X(Sleep) X(GetTickCount64) X(OutputDebugStringA)   \
    X(GetEnvironmentVariableA) X(CreateMutexA) X(ReleaseMutex)                                             \
    /* user32 */                                                                                            \
    X(PostMessageA) X(PeekMessageA) X(TranslateMessage) X(DispatchMessageA) X(RegisterDeviceNotificationA)  \
    X(UnregisterDeviceNotification) X(EnumWindows) X(GetClassNameA) X(GetWindowTextA) X(SendMessageTimeoutA) \
    X(MessageBoxA)                                                                                          \
    /* shell32 */                                                                                           \
    X(SHChangeNotify)                                                                                       \
    /* advapi32 */                                                                                          \
    X(RegOpenKeyExA) X(RegCreateKeyExA) X(RegEnumKeyExA) X(RegQueryValueExA) X(RegSetValueExA)              \
    X(RegDeleteValueA) X(RegCloseKey)                                                                       \
    /* cfgmgr32 */                                                                                          \
    X(CM_Locate_DevNodeA) X(CM_Get_Child) X(CM_Get_Sibling) X(CM_Get_Device_IDA)                            \
    X(CM_Get_DevNode_Registry_PropertyA) X(CM_Request_Device_EjectA) X(CM_Reenumerate_DevNode)              \
    X(CM_Query_And_Remove_SubTreeA) X(CM_Get_Parent)                                                        \
    /* setupapi */                                                                                          \
    X(SetupDiGetClassDevsA) X(SetupDiEnumDeviceInfo) X(SetupDiGetDeviceInstanceIdA)                         \
    X(SetupDiCreateDeviceInfoList) X(SetupDiOpenDeviceInfoA) X(SetupDiSetClassInstallParamsA)               \
    X(SetupDiCallClassInstaller) X(SetupDiRemoveDevice) X(SetupDiDestroyDeviceInfoList)                    \
    X(SetupDiEnumDeviceInterfaces) X(SetupDiGetDeviceInterfaceDetailA)

struct Win32Api {
#define WQX_WIN32_MEMBER(name) decltype(&::name) name = &::name;
    WQX_WIN32_CALLS(WQX_WIN32_MEMBER)
#undef WQX_WIN32_MEMBER
};

// The real functions.
const Win32Api& win32();

}  // namespace wqx::host::windows_host
