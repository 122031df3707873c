/*
 * Runs a closure and turns a standard exception into an error value, falling back to the type's
 * readable name.
 */
#include "hosting/SafeCall.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

std::string nameOfType(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

} // namespace

std::optional<SafeCallError> SafeCall::perform(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& exception) {
        const std::string reason = exception.what() ? exception.what() : "";
        // typeid on the reference gives the type actually thrown, not std::exception.
        return SafeCallError { reason.empty() ? nameOfType(typeid(exception)) : reason };
    }
    return std::nullopt;
}
