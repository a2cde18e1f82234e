// The English system message texts.
#include "internal/system_messages.h"

#include "wincompat/errors.h"

#include <algorithm>
#include <iterator>

namespace wincompat {
namespace {

struct Entry {
    DWORD code;
    const wchar_t* text;
};

// Sorted by code.
constexpr Entry kWin32Messages[] = {
    {0, L"The operation completed successfully."},
    {1, L"Incorrect function."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough memory resources are available to process this command."},
    {10, L"The environment is incorrect."},
    {11, L"An attempt was made to load a program with an incorrect format."},
    {13, L"The data is invalid."},
    {14, L"Not enough memory resources are available to complete this operation."},
    {15, L"The system cannot find the drive specified."},
    {17, L"The system cannot move the file to a different disk drive."},
    {18, L"There are no more files."},
    {19, L"The media is write protected."},
    {21, L"The device is not ready."},
    {24, L"The program issued a command but the command length is incorrect."},
    {29, L"The system cannot write to the specified device."},
    {30, L"The system cannot read from the specified device."},
    {31, L"A device attached to the system is not functioning."},
    {32, L"The process cannot access the file because it is being used by another process."},
    {33, L"The process cannot access the file because another process has locked a portion of the file."},
    {38, L"Reached the end of the file."},
    {50, L"The request is not supported."},
    {80, L"The file exists."},
    {87, L"The parameter is incorrect."},
    {109, L"The pipe has been ended."},
    {110, L"The system cannot open the device or file specified."},
    {111, L"The file name is too long."},
    {112, L"There is not enough space on the disk."},
    {120, L"This function is not supported on this system."},
    {122, L"The data area passed to a system call is too small."},
    {123, L"The filename, directory name, or volume label syntax is incorrect."},
    {126, L"The specified module could not be found."},
    {127, L"The specified procedure could not be found."},
    {131, L"An attempt was made to move the file pointer before the beginning of the file."},
    {145, L"The directory is not empty."},
    {158, L"The segment is already unlocked."},
    {160, L"One or more arguments are not correct."},
    {161, L"The specified path is invalid."},
    {170, L"The requested resource is in use."},
    {183, L"Cannot create a file when that file already exists."},
    {193, L"%1 is not a valid Win32 application."},
    {203, L"The system could not find the environment option that was entered."},
    {206, L"The filename or extension is too long."},
    {234, L"More data is available."},
    {258, L"The wait operation timed out."},
    {259, L"No more data is available."},
    {267, L"The directory name is invalid."},
    {288, L"Attempt to release mutex not owned by caller."},
    {299, L"Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {317, L"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {487, L"Attempt to access invalid address."},
    {534, L"Arithmetic result exceeded 32 bits."},
    {535, L"There is a process on other end of the pipe."},
    {995, L"The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, L"Overlapped I/O event is not in a signaled state."},
    {997, L"Overlapped I/O operation is in progress."},
    {998, L"Invalid access to memory location."},
    {1004, L"Invalid flags."},
    {1008, L"An attempt was made to reference a token that does not exist."},
    {1010, L"The configuration registry key is invalid."},
    {1011, L"The configuration registry key could not be opened."},
    {1012, L"The configuration registry key could not be read."},
    {1013, L"The configuration registry key could not be written."},
    {1015, L"The registry is corrupted. The structure of one of the files containing registry data is "
           L"corrupted, or the system's memory image of the file is corrupted, or the file could not be "
           L"recovered because the alternate copy or log was absent or corrupted."},
    {1016, L"An I/O operation initiated by the registry failed unrecoverably. The registry could not read "
           L"in, or write out, or flush, one of the files that contain the system's image of the registry."},
    {1018, L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1060, L"The specified service does not exist as an installed service."},
    {1062, L"The service has not been started."},
    {1113, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1150, L"The specified program requires a newer version of Windows."},
    {1168, L"Element not found."},
    {1300, L"Not all privileges or groups referenced are assigned to the caller."},
    {1305, L"The revision level is unknown."},
    {1306, L"Indicates two revision levels are incompatible."},
    {1307, L"This security ID may not be assigned as the owner of this object."},
    {1312, L"A specified logon session does not exist. It may already have been terminated."},
    {1313, L"A specified privilege does not exist."},
    {1314, L"A required privilege is not held by the client."},
    {1332, L"No mapping between account names and security IDs was done."},
    {1336, L"The access control list (ACL) structure is invalid."},
    {1337, L"The security ID structure is invalid."},
    {1338, L"The security descriptor structure is invalid."},
    {1344, L"No more memory is available for security information updates."},
    {1400, L"Invalid window handle."},
    {1444, L"Invalid thread identifier."},
    {1460, L"This operation returned because the timeout period expired."},
    {1627, L"Function failed during execution."},
    {1722, L"The RPC server is unavailable."},
    {1812, L"The specified image file did not contain a resource section."},
    {1813, L"The specified resource type cannot be found in the image file."},
    {1814, L"The specified resource name cannot be found in the image file."},
    {5023, L"The group or resource is not in the correct state to perform the requested operation."},
    {15100, L"The resource loader failed to find MUI file."},
};

// HRESULTs of other facilities, sorted by code.
constexpr Entry kHresultMessages[] = {
    {0x80004001u, L"Not implemented"},
    {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},
    {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"},
    {0x8000FFFFu, L"Catastrophic failure"},
    {0x80010012u, L"The callee (server [not server application]) is not available and disappeared; all "
                  L"connections are invalid. The call did not execute."},
    {0x80010106u, L"Cannot change thread mode after it is set."},
    {0x80010108u, L"The object invoked has disconnected from its clients."},
    {0x8002801Cu, L"Error accessing the OLE registry."},
    {0x80028029u, L"Invalid forward reference, or reference to uncompiled type."},
    {0x8002802Bu, L"Element not found."},
    {0x80029C4Au, L"Error loading type library/DLL."},
    {0x80040110u, L"Class does not support aggregation (or class object is remote)"},
    {0x80040111u, L"ClassFactory cannot supply requested class"},
    {0x80040154u, L"Class not registered"},
    {0x800401F0u, L"CoInitialize has not been called."},
    {0x800401F3u, L"Invalid class string"},
    {0x800401FBu, L"Object is not registered"},
    {0x80080005u, L"Server execution failed"},
    {0x80080008u, L"Object server is stopping when OLE service contacts it"},
};

constexpr bool byCode(const Entry& left, const Entry& right) {
    return left.code < right.code;
}
static_assert(std::is_sorted(std::begin(kWin32Messages), std::end(kWin32Messages), byCode));
static_assert(std::is_sorted(std::begin(kHresultMessages), std::end(kHresultMessages), byCode));

template <size_t N>
const wchar_t* find(const Entry (&table)[N], DWORD code) {
    auto it = std::lower_bound(std::begin(table), std::end(table), code,
                               [](const Entry& entry, DWORD value) { return entry.code < value; });
    return it != std::end(table) && it->code == code ? it->text : nullptr;
}

} // namespace

const wchar_t* systemMessageText(DWORD code) {
    if ((code & 0xFFFF0000u) == 0x80070000u) // HRESULT_FROM_WIN32
        return find(kWin32Messages, code & 0xFFFFu);
    if (code & 0x80000000u)
        return find(kHresultMessages, code);
    return find(kWin32Messages, code);
}

} // namespace wincompat
