#include "hosting/VST3Module.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include <dlfcn.h>
#include <elf.h>

using namespace Steinberg;

namespace {

#if defined(__x86_64__)
constexpr const char* machineName = "x86_64";
constexpr uint16_t machineCode = EM_X86_64;
constexpr unsigned char machineClass = ELFCLASS64;
#elif defined(__aarch64__)
constexpr const char* machineName = "aarch64";
constexpr uint16_t machineCode = EM_AARCH64;
constexpr unsigned char machineClass = ELFCLASS64;
#else
#error "Tidewhelk does not know the VST3 bundle folder of this architecture"
#endif

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetPluginFactoryFunction = IPluginFactory* (*)();

std::filesystem::path withoutTrailingSeparators(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed;
}

std::string nameOfMachine(uint16_t code)
{
    switch (code) {
    case EM_X86_64: return "x86_64";
    case EM_386: return "i386";
    case EM_AARCH64: return "aarch64";
    case EM_ARM: return "arm";
    case EM_RISCV: return "riscv";
    case EM_PPC64: return "ppc64";
    default: return "machine " + std::to_string(code);
    }
}

// Why the binary cannot run on this machine, judged from its ELF header; none
// when it is for this machine or is no ELF file at all (dlopen then says what is
// wrong with it).
std::optional<std::string> architectureMismatch(const std::filesystem::path& binary)
{
    const std::optional<std::string> built = VST3Module::foreignMachine(binary.string());
    if (!built)
        return std::nullopt;
    return "The bundle's binary " + binary.string() + " has an incompatible architecture (it is built for " + *built
        + "; this machine needs " + machineName + ")";
}

// The architecture folders of a bundle that do hold a binary of the bundle's name.
std::string otherArchitectureFolders(const std::vector<std::string>& binaries)
{
    std::string folders;
    for (const std::string& binary : binaries)
        folders += (folders.empty() ? "" : ", ") + std::filesystem::path(binary).parent_path().filename().string();
    return folders;
}

// Held while a bundle's code is loaded or its factory released (dlopen,
// ModuleEntry, GetPluginFactory; the factory's release). Recursive: a bundle
// that ends the process from ModuleEntry runs the exit handlers on this thread,
// and they may release other modules.
std::recursive_mutex& openingLock()
{
    // Never destroyed: a module released during exit still takes it.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// The instantiation lock of a bundle, one for as long as any open of it lives.
// Under openingLock.
std::shared_ptr<std::mutex> instantiationLockOf(const std::string& bundlePath)
{
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::shared_ptr<std::mutex> lock = locks[bundlePath].lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        locks[bundlePath] = lock;
    }
    return lock;
}

template <typename Function>
Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Why there is no binary at `binary`: a symbolic link that leads back to itself,
// or nothing at all.
std::string missingBinaryReason(const std::filesystem::path& binary)
{
    if (VST3Module::isSymbolicLinkLoop(binary.string()))
        return "The bundle's binary " + binary.string() + " is a symbolic link loop: it leads back to itself";
    return "The bundle has no binary: " + binary.string() + " does not exist";
}

// The libraries whose ModuleEntry has run, by dlopen's handle (one per loaded
// file, however it was reached): entered once and never closed (see
// VST3Module). Kept for the whole process on purpose, so that nothing at exit
// closes them either. Under openingLock.
std::set<void*>& enteredLibraries()
{
    static auto* libraries = new std::set<void*>;
    return *libraries;
}

} // namespace

std::string VST3Module::architectureFolder()
{
    return std::string(machineName) + "-linux";
}

std::string VST3Module::binaryPath(const std::string& bundlePath)
{
    const std::filesystem::path bundle = withoutTrailingSeparators(bundlePath);
    return (bundle / "Contents" / architectureFolder() / (bundle.stem().string() + ".so")).string();
}

std::optional<std::string> VST3Module::foreignMachine(const std::string& binary)
{
    unsigned char header[EI_NIDENT + 4] = {};
    std::ifstream file(binary, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header))
        return std::nullopt;
    if (std::memcmp(header, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    const bool littleEndian = header[EI_DATA] == ELFDATA2LSB;
    const auto machine = static_cast<uint16_t>(littleEndian
            ? header[EI_NIDENT + 2] | (header[EI_NIDENT + 3] << 8)
            : (header[EI_NIDENT + 2] << 8) | header[EI_NIDENT + 3]);
    const unsigned char elfClass = header[EI_CLASS];
    if (machine == machineCode && elfClass == machineClass && littleEndian)
        return std::nullopt;
    std::string notes = elfClass == ELFCLASS32 ? "32-bit" : "";
    if (!littleEndian)
        notes += notes.empty() ? "big-endian" : ", big-endian";
    return nameOfMachine(machine) + (notes.empty() ? "" : " (" + notes + ")");
}

std::vector<std::string> VST3Module::otherArchitectureBinaries(const std::string& bundlePath)
{
    const std::filesystem::path bundle = withoutTrailingSeparators(bundlePath);
    const std::string binaryName = bundle.stem().string() + ".so";
    std::vector<std::string> binaries;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(bundle / "Contents", error)) {
        const std::string folder = entry.path().filename().string();
        if (folder.ends_with("-linux") && folder != architectureFolder()
            && std::filesystem::is_regular_file(entry.path() / binaryName, error))
            binaries.push_back((entry.path() / binaryName).string());
    }
    std::sort(binaries.begin(), binaries.end());
    return binaries;
}

bool VST3Module::isSymbolicLinkLoop(const std::string& path)
{
    std::error_code error;
    const bool isLink = std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
    [[maybe_unused]] const std::filesystem::file_status followed = std::filesystem::status(path, error);
    return isLink && error == std::errc::too_many_symbolic_link_levels;
}

std::shared_ptr<VST3Module> VST3Module::open(const std::string& bundlePath, std::string& errorDescription)
{
    const std::filesystem::path bundle = withoutTrailingSeparators(bundlePath);
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) {
        errorDescription = std::filesystem::exists(bundle, error)
            ? bundle.string() + " is not a VST3 bundle (not a folder)"
            : "There is no VST3 bundle at " + bundle.string();
        return nullptr;
    }
    const std::filesystem::path binary = binaryPath(bundlePath);
    if (!std::filesystem::is_regular_file(binary, error)) {
        const std::vector<std::string> otherBinaries = otherArchitectureBinaries(bundlePath);
        if (otherBinaries.empty()) {
            errorDescription = missingBinaryReason(binary);
            return nullptr;
        }
        errorDescription = "The bundle has an incompatible architecture: it has a binary for "
            + otherArchitectureFolders(otherBinaries) + " but none for " + architectureFolder() + " ("
            + binary.string() + ")";
        if (const std::optional<std::string> built = foreignMachine(otherBinaries.front()))
            errorDescription += "; it is built for " + *built;
        return nullptr;
    }
    if (std::optional<std::string> mismatch = architectureMismatch(binary)) {
        errorDescription = *mismatch;
        return nullptr;
    }

    const std::lock_guard opening(openingLock());
    // A library already loaded comes back with the same handle. Never closed,
    // even when it turns out unusable: its static constructors have run.
    void* const library = dlopen(binary.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        errorDescription = std::string("dlopen failed: ") + (reason ? reason : "unknown reason");
        return nullptr;
    }
    const auto moduleEntry = symbol<ModuleEntryFunction>(library, "ModuleEntry");
    const auto moduleExit = symbol<ModuleExitFunction>(library, "ModuleExit");
    const auto getPluginFactory = symbol<GetPluginFactoryFunction>(library, "GetPluginFactory");
    const char* missing = !moduleEntry ? "ModuleEntry" : !moduleExit ? "ModuleExit" : !getPluginFactory ? "GetPluginFactory" : nullptr;
    if (missing) {
        errorDescription = std::string("The binary does not export the required function '") + missing + "'";
        return nullptr;
    }
    // A refused entry leaves the library as it was, so a later open asks again.
    if (!enteredLibraries().contains(library)) {
        if (!moduleEntry(library)) {
            errorDescription = "The plugin's 'ModuleEntry' function failed";
            return nullptr;
        }
        enteredLibraries().insert(library);
    }
    IPtr<IPluginFactory> factory = owned(getPluginFactory());
    if (!factory) {
        errorDescription = "The plugin's 'GetPluginFactory' function gave no factory";
        return nullptr;
    }
    errorDescription.clear();
    return std::shared_ptr<VST3Module>(
        new VST3Module(bundle.string(), std::move(factory), instantiationLockOf(bundle.string())));
}

VST3Module::VST3Module(std::string bundlePath, IPtr<IPluginFactory> factory, std::shared_ptr<std::mutex> instantiationLock)
    : bundlePath_(std::move(bundlePath))
    , factory_(std::move(factory))
    , instantiationLock_(std::move(instantiationLock))
{
}

VST3Module::~VST3Module()
{
    // Releasing the factory runs the plug-in's code: one open or release at a time.
    const std::lock_guard closing(openingLock());
    factory_.release();
}
