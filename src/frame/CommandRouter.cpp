/*
 * Stores each target's handlers and rules by command id and sends a command to the first target in
 * the chain that knows it. Execute and State use the same lookup, so they agree on the owner.
 */
#include "frame/CommandRouter.h"

// Registering an id again replaces both its handler and its rule.
void CommandTarget::On(int id, Handler handler, UpdateRule rule)
{
    m_entries[id] = Entry{std::move(handler), std::move(rule)};
}

void CommandTarget::OnRange(int first, int last, const Handler& handler, const UpdateRule& rule)
{
    for (int id = first; id <= last; ++id)
        On(id, handler, rule);
}

void CommandTarget::Run(int id) const
{
    auto it = m_entries.find(id);
    if (it != m_entries.end() && it->second.handler)
        it->second.handler(id);
}

CommandState CommandTarget::State(int id) const
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return {false, false};
    return it->second.rule ? it->second.rule(id) : CommandState{};
}

const CommandTarget* CommandRouter::Owner(int id) const
{
    // Only registration counts here: a target that has the command disabled still owns it, and
    // later ones are not tried.
    for (const CommandTarget* target : m_chain)
        if (target && target->Handles(id))
            return target;
    return nullptr;
}

bool CommandRouter::Execute(int id) const
{
    const CommandTarget* owner = Owner(id);
    // Run does not look at the state itself, so this check keeps a disabled command from running.
    if (!owner || !owner->State(id).enabled)
        return false;
    owner->Run(id);
    return true;
}

CommandState CommandRouter::State(int id) const
{
    const CommandTarget* owner = Owner(id);
    return owner ? owner->State(id) : CommandState{false, false};
}
