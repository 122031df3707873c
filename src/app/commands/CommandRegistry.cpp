/*
 * Maps each command to its handlers, the rule that allows it and the check mark it may carry, and
 * tells listeners when an answer changes. Menu items use add and run, key presses use addKey and
 * press, and both kinds can share one entry. The rules are functions with no signal of their own,
 * so refresh must be called after the state they read has changed. Every path goes through reread,
 * which compares with the last answers, and then announce.
 */
#include "app/commands/CommandRegistry.h"

#include <vector>

void CommandRegistry::add(CommandID id, Handler handler, Rule rule, Rule checked)
{
    Entry& entry = entries_[id];
    // Read before the new check replaces the old one. Gaining or losing a check mark is announced
    // even when the checked state stays false, since isCheckable now answers differently.
    const bool wasCheckable = static_cast<bool>(entry.checked);
    entry.handler = std::move(handler);
    entry.rule = std::move(rule);
    entry.checked = std::move(checked);
    auto [answerChanged, checkChanged] = reread(id, entry);
    announce(id, { answerChanged, checkChanged || wasCheckable != static_cast<bool>(entry.checked) });
}

void CommandRegistry::addKey(CommandID id, KeyHandler handler)
{
    Entry& entry = entries_[id];
    // Handler, rule and check of an earlier add stay in force.
    entry.keyHandler = std::move(handler);
    announce(id, reread(id, entry));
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
    // A registered command without a rule can always run; an unregistered one cannot.
    return !found->second.rule || found->second.rule();
}

bool CommandRegistry::isCheckable(CommandID id) const
{
    const auto found = entries_.find(id);
    return found != entries_.end() && found->second.checked;
}

bool CommandRegistry::isChecked(CommandID id) const
{
    const auto found = entries_.find(id);
    return found != entries_.end() && found->second.checked && found->second.checked();
}

void CommandRegistry::run(CommandID id) const
{
    const auto found = entries_.find(id);
    // The rule is not consulted here, so a caller that must respect it asks canRun first.
    if (found == entries_.end() || !found->second.handler)
        return;
    // A copy: the handler may replace its own registration.
    const Handler handler = found->second.handler;
    handler();
}

bool CommandRegistry::press(const KeyboardCommand& command) const
{
    const auto found = entries_.find(command.action);
    // False here means no key handler is registered; otherwise the handler itself decides the
    // answer.
    if (found == entries_.end() || !found->second.keyHandler)
        return false;
    const KeyHandler handler = found->second.keyHandler;
    return handler(command);
}

void CommandRegistry::refresh()
{
    // Announced once every answer is read: a listener may register or
    // refresh again without disturbing this walk.
    std::vector<std::pair<CommandID, std::pair<bool, bool>>> changed;
    // Rules and checks are called inside this walk, so they should only read state and not
    // register commands.
    for (auto& [id, entry] : entries_) {
        const std::pair<bool, bool> found = reread(id, entry);
        if (found.first || found.second)
            changed.emplace_back(id, found);
    }
    for (const auto& [id, found] : changed)
        announce(id, found);
}

std::pair<bool, bool> CommandRegistry::reread(CommandID id, Entry& entry)
{
    const bool answer = canRun(id);
    const bool checked = isChecked(id);
    const bool answerChanged = answer != entry.lastAnswer;
    const bool checkChanged = checked != entry.lastChecked;
    // Stored before anything is announced, so a listener that refreshes again does not hear of the
    // same change twice.
    entry.lastAnswer = answer;
    entry.lastChecked = checked;
    return { answerChanged, checkChanged };
}

void CommandRegistry::announce(CommandID id, std::pair<bool, bool> changed)
{
    if (changed.first)
        emit canRunChanged(id);
    if (changed.second)
        emit checkedChanged(id);
}
