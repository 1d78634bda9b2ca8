/*
 * Looks up commands by id in two stages: the router finds the owning target, then that target's
 * map yields the handler, state or spec. The owner is searched for afresh on each call, so a new
 * chain counts at once. Execute asks for the state first; calling Run on a target directly skips
 * that check.
 */
#include "command/Command.h"

void CommandTarget::On(const CommandSpec& spec, Handler handler, UpdateRule rule)
{
    // Registering an id again replaces its whole entry, rule included.
    m_entries[spec.id] = Entry{spec, std::move(handler), std::move(rule)};
}

void CommandTarget::OnEach(std::initializer_list<CommandSpec> specs, const Handler& handler,
                           const UpdateRule& rule)
{
    for (const CommandSpec& spec : specs)
        On(spec, handler, rule);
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
    // Unknown here, or declared for the menus without a handler yet: disabled.
    if (it == m_entries.end() || !it->second.handler)
        return {false, false};
    return it->second.rule ? it->second.rule(id) : CommandState{};
}

const CommandSpec* CommandTarget::Spec(int id) const
{
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second.spec;
}

std::vector<int> CommandTarget::Ids() const
{
    // Ids come out ascending, the map's order, not in order of registration.
    std::vector<int> ids;
    ids.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        ids.push_back(entry.first);
    return ids;
}

const CommandTarget* CommandRouter::Owner(int id) const
{
    // An entry without a handler still ends the search, so it disables the command even if a later
    // target could run it.
    for (const CommandTarget* target : m_chain)
        if (target && target->Handles(id))
            return target;
    return nullptr;
}

bool CommandRouter::Execute(int id) const
{
    const CommandTarget* owner = Owner(id);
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

const CommandSpec* CommandRouter::Spec(int id) const
{
    const CommandTarget* owner = Owner(id);
    return owner ? owner->Spec(id) : nullptr;
}
