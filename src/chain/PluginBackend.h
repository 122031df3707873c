#pragma once

#include "chain/ModulationSetup.h"
#include "chain/PluginParameterInfo.h"
#include "chain/RenderJobSource.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NoteRenderJob;
class PluginRenderJob;

// The native window that a plug-in's editor view embeds itself in, made by the
// editor window for the view. The hosting layer uses it only while the view is
// attached; once the window is gone it answers 0 and an empty size.
class PluginEditorContainer {
public:
    virtual ~PluginEditorContainer() = default;
    // The native window's id (an X11 window); 0 once it is gone.
    virtual uint64_t nativeWindowID() const = 0;
    // In points (device-independent pixels).
    virtual QSize size() const = 0;
    virtual void setSize(QSize size) = 0;
    // Device pixels per point: what a plug-in, which measures its view in device
    // pixels, multiplies the container's sizes by.
    virtual double scaleFactor() const { return 1.0; }
};

// A plug-in's own editor view as the chain hands it from the backend to the
// editor window: the size the plug-in asks for, and the container the window
// made for it. Main thread only.
class PluginEditorView {
public:
    virtual ~PluginEditorView() = default;

    // The size the plug-in asks for, in the container's points once it is
    // attached; empty when it has not said.
    QSizeF preferredContentSize() const { return preferredContentSize_; }
    // Tells the observer when the size changes.
    void setPreferredContentSize(QSizeF size);
    // An empty observer removes it.
    void setPreferredSizeObserver(std::function<void()> observer) { preferredSizeObserver_ = std::move(observer); }

    // The container the editor window made for the view; none before.
    const std::shared_ptr<PluginEditorContainer>& container() const { return container_; }
    void setContainer(std::shared_ptr<PluginEditorContainer> container) { container_ = std::move(container); }

private:
    QSizeF preferredContentSize_;
    std::function<void()> preferredSizeObserver_;
    std::shared_ptr<PluginEditorContainer> container_;
};

// What a slot talks to, whatever it holds: a built-in module, an Audio Unit or a
// VST3 plug-in. Parameter values cross this interface normalised to 0…1 over each
// parameter's range, keyed by 64-bit parameter identifiers.
//
// Main thread only: every requirement is called there, and the asynchronous ones
// run there too. A backend belongs to one slot.
class PluginBackend {
public:
    using ParameterEditHandler = std::function<void(uint64_t parameterID, const std::string& parameterName)>;
    using ParameterListHandler = std::function<void(bool titlesChanged)>;

    virtual ~PluginBackend() = default;

    // The plug-in's editor view, or none.
    virtual QCoro::Task<std::shared_ptr<PluginEditorView>> makeEditorViewController() = 0;
    // Attaches the view made by makeEditorViewController to the container its
    // window gave it; whether it is attached now.
    virtual bool attachPreparedEditor() = 0;
    virtual void closeEditor() = 0;
    // The handler is called whenever the user touches a parameter in the plug-in's
    // own editor. False when the backend cannot report touches.
    virtual bool setParameterEditHandler(ParameterEditHandler handler) = 0;
    virtual void removeParameterEditHandler() = 0;

    // What the backend's effect render jobs are made from: its settings as they
    // are now. The source is then used on any thread (see RenderJobSource).
    virtual std::shared_ptr<const RenderJobSource> renderJobSource() = 0;
    // An effect render job made at once, on the calling thread, with the listed
    // parameters moved within the deviation (0…1), or none.
    std::shared_ptr<PluginRenderJob> makeRenderJob(const std::vector<uint64_t>& parameterIDs, double deviation,
        const ModulationSetup& modulation);

    virtual std::optional<double> defaultNormalizedValue(uint64_t parameterID) const = 0;
    virtual std::optional<double> normalizedValue(uint64_t parameterID) const = 0;
    virtual void setNormalizedValue(uint64_t parameterID, double value) = 0;
    // The backend's own text for the current value, or none.
    virtual std::optional<std::string> displayString(uint64_t parameterID) const = 0;

    // The whole state as bytes, or none.
    virtual std::optional<QByteArray> saveState() const = 0;
    // Whether bytes made by saveState were accepted.
    virtual bool loadState(const QByteArray& state) = 0;

    // The VST3 class identifier; none by default.
    virtual std::optional<std::string> classID() const;
    // The parameters of the application's generic parameter panel.
    virtual std::vector<PluginParameterInfo> genericEditorParameters() const = 0;
    // Every parameter that can be tracked.
    virtual std::vector<PluginParameterInfo> parameters() const = 0;
    virtual bool hasEditor() const = 0;
    // Whether an LFO may be connected to the parameter.
    virtual bool isModulatable(uint64_t parameterID) const = 0;

    // An instrument render job; none by default.
    virtual QCoro::Task<std::shared_ptr<NoteRenderJob>> makeNoteRenderJob(std::vector<uint64_t> parameterIDs,
        double deviation, ModulationSetup modulation);
    // The state as the bytes of a .vstpreset file; none by default.
    virtual QCoro::Task<std::optional<QByteArray>> vstPresetData();
    // The state as the bytes of an .aupreset file (an XML property list); none by default.
    virtual QCoro::Task<std::optional<QByteArray>> auPresetData();

    // Starts or stops feeding the editor instance with audio while its window is open.
    virtual void setEditorAudioRunning(bool running) = 0;
    virtual bool editorIsRunning() const = 0;
    // Called on the main thread with false when the plug-in reports changed parameter
    // values, with true when it reports changed titles or a changed parameter list.
    // An empty handler removes it.
    virtual void setParameterListHandlers(ParameterListHandler handler) = 0;

    // Text for the developer view of the plug-in; empty by default.
    virtual std::string diagnostics() const;
};
