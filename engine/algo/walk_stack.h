// CWalkStack: the explicit stack on which the consumption and cost passes walk from account to
// account, so that the length of a chain of accounts is not bounded by the call stack.
//
// A pass that walks keeps the order of a depth-first recursion: while the walk runs, a visit of
// an account that a step asks for (through the account's Accept) is only requested; after the
// step, the requested visits are pushed, the first on top, so that each is finished, with
// everything it leads to, before the next one and before the rest of the step that asked.
#ifndef ORVIK_ENGINE_ALGO_WALK_STACK_H
#define ORVIK_ENGINE_ALGO_WALK_STACK_H

#include <utility>
#include <vector>

class CAccount;

template <class Step>
class CWalkStack {
public:
    bool Walking() const { return m_bWalking; }
    // Asks for a visit of the account after the current step.
    void Request(CAccount& account) { m_vecRequested.push_back(&account); }

    bool Empty() const { return m_vecSteps.empty(); }
    Step& Top() { return m_vecSteps.back(); }
    void Push(Step step) { m_vecSteps.push_back(std::move(step)); }
    void Pop() { m_vecSteps.pop_back(); }

    // Pushes the step that make(account) returns for every visit requested since the last call,
    // the first on top.
    template <class Make>
    void PushRequested(Make make)
    {
        for (auto it = m_vecRequested.rbegin(); it != m_vecRequested.rend(); ++it)
            m_vecSteps.push_back(make(**it));
        m_vecRequested.clear();
    }

    // Runs the walk from the first step: handle() takes the top step until the stack is empty.
    // An exception empties the stack and passes on.
    template <class Handle>
    void Run(Step first, Handle handle)
    {
        m_bWalking = true;
        m_vecSteps.clear();
        m_vecRequested.clear();
        m_vecSteps.push_back(std::move(first));
        try {
            while (!m_vecSteps.empty())
                handle();
        } catch (...) {
            m_vecSteps.clear();
            m_vecRequested.clear();
            m_bWalking = false;
            throw;
        }
        m_bWalking = false;
    }

private:
    std::vector<Step> m_vecSteps;
    std::vector<CAccount*> m_vecRequested;
    bool m_bWalking = false;
};

#endif // ORVIK_ENGINE_ALGO_WALK_STACK_H
