#include "app/commands/CommandRegistry.h"

#include <vector>

void CommandRegistry::add(CommandID id, Handler handler, Rule rule)
{
    Entry& entry = entries_[id];
    entry.handler = std::move(handler);
    entry.rule = std::move(rule);
    if (reread(id, entry))
        emit canRunChanged(id);
}

bool CommandRegistry::has(CommandID id) const
{
    return entries_.contains(id);
}

bool CommandRegistry::canRun(CommandID id) const
{
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return false;
    return !found->second.rule || found->second.rule();
}

void CommandRegistry::run(CommandID id) const
{
    const auto found = entries_.find(id);
    if (found == entries_.end() || !found->second.handler)
        return;
    // A copy: the handler may replace its own registration.
    const Handler handler = found->second.handler;
    handler();
}

void CommandRegistry::refresh()
{
    // Announced once every answer is read: a listener may register or
    // refresh again without disturbing this walk.
    std::vector<CommandID> changed;
    for (auto& [id, entry] : entries_) {
        if (reread(id, entry))
            changed.push_back(id);
    }
    for (CommandID id : changed)
        emit canRunChanged(id);
}

bool CommandRegistry::reread(CommandID id, Entry& entry)
{
    const bool answer = canRun(id);
    if (answer == entry.lastAnswer)
        return false;
    entry.lastAnswer = answer;
    return true;
}
