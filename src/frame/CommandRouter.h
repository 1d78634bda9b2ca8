#pragma once

#include <functional>
#include <map>
#include <vector>

// Enabled and checked state of a command, as its update rule says.
struct CommandState
{
    bool enabled = true;
    bool checked = false;
};

// The commands one owner (view, document, frame, application) handles, each with its
// handler and an optional update rule.
class CommandTarget
{
public:
    using Handler = std::function<void(int id)>;
    using UpdateRule = std::function<CommandState(int id)>;

    void On(int id, Handler handler, UpdateRule rule = {});
    void OnRange(int first, int last, const Handler& handler, const UpdateRule& rule = {});

    bool Handles(int id) const { return m_entries.count(id) != 0; }
    void Run(int id) const;
    CommandState State(int id) const;

private:
    struct Entry
    {
        Handler handler;
        UpdateRule rule;
    };
    std::map<int, Entry> m_entries;
};

// Routes a command to the first target of the chain that handles it, in the framework's
// order view, document, frame, application. A command nobody handles is disabled.
class CommandRouter
{
public:
    // Targets are not owned and may be null (a view that does not exist yet).
    void SetChain(std::vector<const CommandTarget*> chain) { m_chain = std::move(chain); }

    bool Execute(int id) const;
    CommandState State(int id) const;

private:
    const CommandTarget* Owner(int id) const;

    std::vector<const CommandTarget*> m_chain;
};
