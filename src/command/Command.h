#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

// Enabled and checked state of a command, as its update rule says.
struct CommandState
{
    bool enabled = true;
    bool checked = false;
};

// What a menu or tool bar shows for a command.
struct CommandSpec
{
    int id = 0;
    const char* text = "";  // with its mnemonic
    const char* keys = "";  // QKeySequence strings separated by ';'
    bool checkable = false; // carries a check mark
};

// The commands one owner (view, document, frame, application) handles: each registered
// beside its handler with its text, keys and optional update rule.
class CommandTarget
{
public:
    using Handler = std::function<void(int id)>;
    using UpdateRule = std::function<CommandState(int id)>;

    void On(const CommandSpec& spec, Handler handler, UpdateRule rule = {});
    // One handler and rule for several commands (a range of modes, sizes, tools).
    void OnEach(std::initializer_list<CommandSpec> specs, const Handler& handler,
                const UpdateRule& rule = {});

    bool Handles(int id) const { return m_entries.count(id) != 0; }
    void Run(int id) const;
    CommandState State(int id) const;
    // The registered spec; null when the id is not this owner's.
    const CommandSpec* Spec(int id) const;
    std::vector<int> Ids() const;

private:
    struct Entry
    {
        CommandSpec spec;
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
    const CommandSpec* Spec(int id) const;

private:
    const CommandTarget* Owner(int id) const;

    std::vector<const CommandTarget*> m_chain;
};
