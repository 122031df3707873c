#pragma once

// Every command of the menu bar and of the main window's keyboard, once.
enum class CommandID {
    // File
    newDocument,
    open,
    openRecent,
    save,
    saveAs,
    importMIDI,
    exportMIDI,
    exportSelected,
    exportColumn,
    exportAll,
    exportPreset,
    // The application's own items
    settings,
    quit,
    // Evolve
    evolveSource,
    evolveCreature,
    clearColumns,
    restoreStartingPoint,
    evolvePreview,
    evolvePreviewWithoutLoops,
    evolveCreaturePreview,
    evolveCreaturePreviewWithoutLoops,
    // View
    sourcePanel,
    effectChainPanel,
    evolvePanel,
    parametersPanel,
    lfoPanel,
    creaturesPanel,
    columnsPanel,
    lfoInHertz,
    lfoInSeconds,
    // Help
    keyboardShortcuts,
    learn,
    acknowledgements,
    checkForUpdates,
    checkForUpdatesAutomatically,
    about,
    // The keyboard controller's, one per kind of key press (evolve is also the
    // Evolve button's)
    arrow,
    enter,
    evolve,
    switchSourceTab,
    selectColumn,
    adjustDeviation,
    commandArrow,
    space,
    optionSpace,
    selectAll,
    chooseOutputFolder,
    addPlugin,
    closePluginWindow,
    toggleSlotEnabled,
    deleteRenders,
};
