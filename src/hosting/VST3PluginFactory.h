#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a plug-in factory says about one of its classes, with its texts in UTF-8.
struct VST3ClassInfo {
    std::array<Steinberg::int8, 16> classID {};
    int32_t cardinality = 0;
    std::string category;
    std::string name;
    uint32_t classFlags = 0;
    std::vector<std::string> subcategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;

    // The subcategories as the factory gives them: joined by "|".
    std::string subcategoriesText() const;
    // The class identifier as 32 upper-case hexadecimal digits, two per byte in byte order.
    std::string classIDText() const;
};

// A module's plug-in factory: its vendor, the information on its classes (from the
// richest of its factory interfaces) and the making of instances. Holds a
// reference into the plug-in; its module lets go of it. Texts are UTF-8, cleaned
// for showing (cleanPluginText): a plug-in's 8-bit text that is not UTF-8 is read
// as Latin-1, and a UTF-16 text that cannot be read is empty.
class VST3PluginFactory {
public:
    explicit VST3PluginFactory(Steinberg::IPtr<Steinberg::IPluginFactory> factory);

    // The factory's vendor; empty when the factory does not say.
    std::string vendor() const;
    // Every class in factory order. A class whose information cannot be read is left out.
    std::vector<VST3ClassInfo> classInfos() const;
    // Gives the factory the host context (factories that know IPluginFactory3
    // only). Whether the factory took it.
    bool setHostContext(Steinberg::FUnknown* context) const;

    // A new instance of the class with the interface `Interface`, or null.
    template <typename Interface>
    Steinberg::IPtr<Interface> createInstance(const std::array<Steinberg::int8, 16>& classID) const
    {
        if (!factory_)
            return {};
        void* object = nullptr;
        if (factory_->createInstance(classID.data(), Interface::iid.toTUID(), &object) != Steinberg::kResultOk || !object)
            return {};
        return Steinberg::owned(static_cast<Interface*>(object));
    }

    // Lets go of the factory; afterwards the factory gives nothing.
    void release();

private:
    Steinberg::IPtr<Steinberg::IPluginFactory> factory_;
};
