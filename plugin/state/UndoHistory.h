#pragma once

#include "Comparison.h"

#include <deque>
#include <mutex>
#include <vector>

namespace vuruvidad
{
// Undo and redo of what the user does in the editor: every parameter gesture (a knob drag is
// one step, however many values it passes), and every preset load or A/B switch as one step.
// Only gestures on the message thread are the user's: host automation sets values without
// them and never fills the history. What the host loads: plugin/state/README.md, rule 8.
class UndoHistory : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr size_t kMaxSteps = 200;

    UndoHistory (juce::AudioProcessorValueTreeState& tree, PresetManager& presets, Comparison& comparison);
    ~UndoHistory() override;

    // Everything changed while one of these lives is one step (a preset load, an A/B switch, a
    // click that sets several parameters).
    class ScopedStep
    {
    public:
        explicit ScopedStep (UndoHistory& h) : history (h) { history.beginStep(); }
        ~ScopedStep() { history.endStep(); }

    private:
        UndoHistory& history;
        JUCE_DECLARE_NON_COPYABLE (ScopedStep)
    };

    // Changes made while one of these lives are nobody's step (a host's program change).
    class ScopedIgnore
    {
    public:
        explicit ScopedIgnore (UndoHistory& h) : history (h) { ++history.ignoring; }
        ~ScopedIgnore() { --history.ignoring; }

    private:
        UndoHistory& history;
        JUCE_DECLARE_NON_COPYABLE (ScopedIgnore)
    };

    bool canUndo() const noexcept { return hostSteps.load() > 0 || (! clearPending.load() && ! done.empty()); }
    bool canRedo() const noexcept { return ! clearPending.load() && ! undone.empty(); }
    void undo();
    void redo();
    // A new session starts a new history; safe from any thread (taken up on the next step).
    void clear();
    size_t size() const noexcept { return clearPending.load() ? 0 : done.size() + (size_t) hostSteps.load(); }

    // Runs a change the host makes (a program, a preset file) and, when it returns true, keeps it
    // as one step: undo brings back everything as it was before. Any thread but the audio thread;
    // the step joins the history at the message thread's next look.
    void recordHostChange (const std::function<bool()>& change);

    std::function<void()> onChange; // a step was added, undone or redone

private:
    struct Snapshot
    {
        PresetValues values {};
        PresetManager::Loaded preset;
        int slot = 0;
    };
    struct Step
    {
        Snapshot before, after;
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool starting) override;

    Snapshot capture() const;
    bool differs (const Step& step) const;
    void push (Step step);
    void beginStep();
    void endStep();
    void go (const Snapshot& from, const Snapshot& to);
    void moveStep (std::deque<Step>& from, std::deque<Step>& to, bool back);
    void takeUpHostChanges();

    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presets;
    Comparison& comparison;
    std::deque<Step> done;
    std::deque<Step> undone;
    std::optional<Snapshot> opened; // the state before the step under way
    std::array<bool, ids::numParameters> inGesture {};
    int openScopes = 0;
    std::atomic<int> ignoring { 0 }; // a host's program change may come from its own thread
    std::atomic<bool> clearPending { false };
    // The host's own steps, waiting for the message thread (guarded by `waiting`).
    std::mutex waiting;
    std::vector<Step> fromTheHost;
    std::atomic<int> hostSteps { 0 };

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};
} // namespace vuruvidad
