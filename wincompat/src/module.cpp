// Modules over the host's dynamic loader: a module handle is the address at which an object is mapped,
// so that handles, VirtualQuery and GetModuleFileNameW agree across every copy of this library in the
// process. Libraries load with RTLD_NOW | RTLD_LOCAL, so two libraries' exports never bind to each other.
#include "internal/builtin_modules.h"
#include "internal/process_state.h"
#include "internal/root.h"
#include "internal/text.h"

#include "wincompat/errors.h"
#include "wincompat/libloader.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ERROR_BAD_LENGTH
#define ERROR_BAD_LENGTH 24L
#endif

namespace wincompat {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kSearchFlags = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                               LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
std::atomic<DWORD> defaultDirectories{0}; // 0: the standard search

// The loader lock: one thread at a time loads, looks up or frees modules, as on Windows. The host loader
// has a lock of its own, but reading its link maps needs ours.
std::recursive_mutex& loaderLock() {
    static std::recursive_mutex lock;
    return lock;
}

struct LoadedObject {
    void* base = nullptr;
    fs::path path; // empty for the program
    bool program = false;
};

std::vector<LoadedObject> loadedObjects() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& list = *static_cast<std::vector<LoadedObject>*>(data);
            bool program = list.empty(); // the dynamic loader lists the program first
            bool named = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0';
            if (!program && !named)
                return 0;
            ElfW(Addr) lowest = ~ElfW(Addr){0};
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
                    lowest = info->dlpi_phdr[i].p_vaddr;
            if (lowest == ~ElfW(Addr){0})
                return 0;
            auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
            LoadedObject object;
            object.base = reinterpret_cast<void*>(info->dlpi_addr + (lowest & ~(page - 1)));
            object.program = program;
            if (!program) {
                std::error_code error;
                object.path = fs::absolute(info->dlpi_name, error);
            }
            list.push_back(std::move(object));
            return 0;
        },
        &objects);
    return objects;
}

void* programBase() {
    auto objects = loadedObjects();
    return objects.empty() ? nullptr : objects.front().base;
}

std::optional<LoadedObject> objectAt(HMODULE handle) {
    void* base = handle == nullptr ? programBase() : static_cast<void*>(handle);
    for (auto& object : loadedObjects())
        if (object.base == base)
            return object;
    return std::nullopt;
}

fs::path canonicalPath(const fs::path& path) {
    std::error_code error;
    auto result = fs::weakly_canonical(path, error);
    return error ? path : result;
}

std::optional<fs::path> hostPath(std::wstring_view windowsPath) {
    auto host = toHostPath(windowsPath);
    if (host)
        *host = canonicalPath(*host);
    return host;
}

bool hasFolder(std::wstring_view name) {
    return name.find_first_of(L"\\/:") != std::wstring_view::npos;
}

std::wstring_view fileNameOf(std::wstring_view name) {
    size_t separator = name.find_last_of(L"\\/:");
    return separator == std::wstring_view::npos ? name : name.substr(separator + 1);
}

// Windows adds ".dll" to a library name without an extension; a trailing dot means "no extension".
std::wstring withDefaultExtension(std::wstring_view name) {
    std::wstring_view file = fileNameOf(name);
    if (file.find(L'.') == std::wstring_view::npos)
        return std::wstring(name) + L".dll";
    if (!name.empty() && name.back() == L'.')
        return std::wstring(name.substr(0, name.size() - 1));
    return std::wstring(name);
}

fs::path system32() {
    auto host = hostPath(L"C:\\Windows\\System32");
    return host ? *host : fs::path();
}

const BuiltinModule* builtinFor(std::wstring_view name) {
    const BuiltinModule* module = builtinModuleByName(fileNameOf(name));
    if (module == nullptr || !hasFolder(name))
        return module;
    auto host = hostPath(name);
    return host && equalsIgnoreCase(host->parent_path().wstring(), system32().wstring()) ? module : nullptr;
}

// Which file an object was mapped from: its device and inode, as the dynamic loader itself tells files
// apart. Two paths (another case, a link, another folder of the same file) name the same module when their
// files are one.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

// How many objects the dynamic loader has unloaded so far.
unsigned long long unloadCount() {
    unsigned long long count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* data) {
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs))
                *static_cast<unsigned long long*>(data) = info->dlpi_subs;
            return 1; // the counters are the same in every entry
        },
        &count);
    return count;
}

// The identities of the loaded objects, each taken once: an object keeps its file while it stays loaded,
// and an unload anywhere in the process drops them all (its address may then be taken by another file).
// Guarded by the loader lock.
std::optional<FileIdentity> loadedIdentity(const LoadedObject& object) {
    struct Known {
        fs::path path;
        std::optional<FileIdentity> identity;
    };
    static std::map<void*, Known> known;
    static unsigned long long unloadsSeen = 0;
    static std::optional<FileIdentity> program = identityOf("/proc/self/exe");
    if (object.program)
        return program;
    if (unsigned long long unloads = unloadCount(); unloads != unloadsSeen) {
        known.clear();
        unloadsSeen = unloads;
    }
    auto found = known.find(object.base);
    if (found == known.end() || found->second.path != object.path)
        found = known.insert_or_assign(object.base, Known{object.path, identityOf(object.path)}).first;
    return found->second.identity;
}

// A module of the process named by a path (the same file) or, without a folder, by its file name.
std::optional<LoadedObject> findLoaded(std::wstring_view name) {
    std::wstring full = withDefaultExtension(name);
    if (hasFolder(full)) {
        auto host = toHostPath(full);
        auto wanted = host ? identityOf(*host) : std::nullopt;
        if (!wanted)
            return std::nullopt; // no such file: nothing loaded from it
        for (auto& object : loadedObjects())
            if (loadedIdentity(object) == wanted)
                return object;
        return std::nullopt;
    }
    std::error_code error;
    auto exe = fs::read_symlink("/proc/self/exe", error);
    for (auto& object : loadedObjects()) {
        fs::path path = object.program ? exe : object.path;
        if (!path.empty() && equalsIgnoreCase(path.filename().wstring(), full))
            return object;
    }
    return std::nullopt;
}

// Raises a library's reference count as a load does (nothing to do for the program).
void addReference(const LoadedObject& object, bool pin) {
    if (object.program)
        return;
    dlopen(object.path.c_str(), RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
}

bool isElf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> magic{};
    in.read(magic.data(), magic.size());
    return in.gcount() == 4 && magic == std::array<char, 4>{'\x7f', 'E', 'L', 'F'};
}

HMODULE baseOfHandle(void* library) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(map->l_ld), &info) == 0)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE loadFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!isElf(path)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND); // the library's own dependencies could not be resolved
        return nullptr;
    }
    HMODULE handle = baseOfHandle(library);
    if (handle == nullptr) {
        dlclose(library);
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return handle;
}

std::vector<fs::path> searchFolders(DWORD flags) {
    DWORD search = (flags & kSearchFlags) != 0 ? flags & kSearchFlags : defaultDirectories.load();
    std::error_code error;
    fs::path application = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::vector<fs::path> folders;
    if (search == 0) {
        folders = {application, system32()};
        if (auto windows = hostPath(L"C:\\Windows"))
            folders.push_back(*windows);
        folders.push_back(fs::current_path(error));
        return folders;
    }
    if (search & (LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        folders.push_back(application);
    if (search & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        folders.push_back(system32());
    return folders;
}

bool matchesFileName(const fs::path& folder, const std::wstring& name, fs::path& found) {
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return false;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (equalsIgnoreCase(entry.path().filename().wstring(), name) && entry.is_regular_file(error)) {
            found = entry.path();
            return true;
        }
    }
    return false;
}

DWORD copyName(const std::wstring& name, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < size) {
        std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(name.size());
    }
    std::memcpy(buffer, name.c_str(), (size - 1) * sizeof(wchar_t));
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

} // namespace
} // namespace wincompat

using namespace wincompat;

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (const BuiltinModule* builtin = builtinModuleByHandle(module))
        return copyName(L"C:\\Windows\\System32\\" + std::wstring(builtin->fileName), fileName, size);
    auto object = objectAt(module);
    if (!object) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return copyName(object->program ? programPath() : toWindowsPath(object->path), fileName, size);
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
    std::lock_guard loader(loaderLock());
    if (module == nullptr ||
        ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    bool counted = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0;
    bool pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
    std::optional<LoadedObject> object;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info{};
        if (moduleName != nullptr && dladdr(moduleName, &info) != 0)
            object = objectAt(static_cast<HMODULE>(info.dli_fbase));
    } else if (moduleName == nullptr) {
        object = objectAt(nullptr);
    } else if (const BuiltinModule* builtin = builtinFor(moduleName)) {
        *module = builtin->handle;
        return TRUE;
    } else {
        object = findLoaded(moduleName);
    }
    if (!object) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (counted)
        addReference(*object, pin);
    *module = static_cast<HMODULE>(object->base);
    return TRUE;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &module) ? module
                                                                                                 : nullptr;
}

HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
    std::lock_guard loader(loaderLock());
    if (fileName == nullptr || *fileName == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (const BuiltinModule* builtin = builtinFor(fileName))
        return builtin->handle;
    std::wstring name = withDefaultExtension(fileName);
    if (auto loaded = findLoaded(name)) {
        addReference(*loaded, false);
        return static_cast<HMODULE>(loaded->base);
    }
    if (hasFolder(name)) {
        auto host = hostPath(name);
        if (!host) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return loadFile(*host);
    }
    fs::path found;
    for (const auto& folder : searchFolders(flags))
        if (matchesFileName(folder, name, found))
            return loadFile(found);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) {
    return LoadLibraryExW(fileName, nullptr, 0);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    std::lock_guard loader(loaderLock());
    if (procName == nullptr || reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND); // exports by ordinal are not offered
        return nullptr;
    }
    if (const BuiltinModule* builtin = builtinModuleByHandle(module)) {
        FARPROC address = builtinExport(*builtin, procName);
        if (address == nullptr)
            SetLastError(ERROR_PROC_NOT_FOUND);
        return address;
    }
    auto object = objectAt(module);
    if (!object) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* library =
        object->program ? dlopen(nullptr, RTLD_NOW) : dlopen(object->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(library, procName);
    dlclose(library);
    // Only the module's own exports count, not those of the libraries it depends on.
    Dl_info info{};
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fbase != object->base) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    std::lock_guard loader(loaderLock());
    if (builtinModuleByHandle(module) != nullptr)
        return TRUE;
    auto object = module == nullptr ? std::nullopt : objectAt(module);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->program)
        return TRUE;
    void* library = dlopen(object->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dlclose(library); // the reference just taken
    dlclose(library); // the reference being freed
    return TRUE;
}

BOOL WINAPI SetDefaultDllDirectories(DWORD directoryFlags) {
    if (const DWORD failure = setDefaultDllDirectoriesFailure(); failure != 0) {
        SetLastError(failure); // a test's doing (testing_dll.h)
        return FALSE;
    }
    if (directoryFlags == 0 || (directoryFlags & ~kSearchFlags) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    defaultDirectories.store(directoryFlags);
    return TRUE;
}

SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length) {
    if (buffer == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION)) {
        SetLastError(ERROR_BAD_LENGTH);
        return 0;
    }
    auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    *buffer = MEMORY_BASIC_INFORMATION{};
    buffer->BaseAddress = reinterpret_cast<PVOID>(start);
    buffer->RegionSize = page;
    buffer->State = MEM_COMMIT;
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
        buffer->AllocationBase = info.dli_fbase;
        buffer->AllocationProtect = buffer->Protect = PAGE_EXECUTE_READ;
        buffer->Type = MEM_IMAGE;
    } else {
        buffer->AllocationBase = buffer->BaseAddress;
        buffer->AllocationProtect = buffer->Protect = PAGE_READWRITE;
        buffer->Type = MEM_PRIVATE;
    }
    return sizeof(MEMORY_BASIC_INFORMATION);
}
