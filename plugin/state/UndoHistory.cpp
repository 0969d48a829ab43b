#include "UndoHistory.h"

#include <algorithm>

namespace vuruvidad
{
UndoHistory::UndoHistory (juce::AudioProcessorValueTreeState& tree, PresetManager& presetManager, Comparison& ab)
    : parameters (tree), presets (presetManager), comparison (ab)
{
    for (auto* id : ids::all)
        parameters.getParameter (id)->addListener (this);
}

UndoHistory::~UndoHistory()
{
    for (auto* id : ids::all)
        parameters.getParameter (id)->removeListener (this);
}

UndoHistory::Snapshot UndoHistory::capture() const
{
    return { currentValues (parameters), presets.loaded(), comparison.active() };
}

void UndoHistory::clear()
{
    const std::lock_guard lock (waiting);
    fromTheHost.clear(); // steps before the session are gone with it
    hostSteps.store (0);
    clearPending.store (true);
}

void UndoHistory::recordHostChange (const std::function<bool()>& change)
{
    // The change takes the settings lock itself, and tells the host with it released.
    Step step;
    {
        const auto oneAtATime = presets.replacingSettings();
        step.before = capture();
    }
    if (! change())
        return;
    {
        const auto oneAtATime = presets.replacingSettings();
        step.after = capture();
    }
    if (! differs (step))
        return;
    const std::lock_guard lock (waiting);
    fromTheHost.push_back (std::move (step));
    hostSteps.store ((int) fromTheHost.size());
}

bool UndoHistory::differs (const Step& step) const
{
    return valuesDiffer (parameters, step.before.values, step.after.values, [] (size_t) { return true; })
        || step.before.slot != step.after.slot
        || step.before.preset.preset.name != step.after.preset.preset.name
        || step.before.preset.preset.file != step.after.preset.preset.file;
}

void UndoHistory::takeUpHostChanges()
{
    std::vector<Step> steps;
    bool cleared = false;
    {
        const std::lock_guard lock (waiting);
        cleared = clearPending.exchange (false);
        steps.swap (fromTheHost);
        hostSteps.store (0);
    }
    if (cleared)
    {
        done.clear();
        undone.clear();
        opened.reset();
        inGesture.fill (false);
    }
    for (auto& step : steps)
        push (std::move (step));
    if ((cleared || ! steps.empty()) && onChange)
        onChange();
}

void UndoHistory::push (Step step)
{
    done.push_back (std::move (step));
    if (done.size() > kMaxSteps)
        done.pop_front();
    undone.clear();
}

void UndoHistory::parameterGestureChanged (int parameterIndex, bool starting)
{
    if (! juce::MessageManager::existsAndIsCurrentThread() || ignoring.load() > 0)
        return;
    // The processor lists the parameters in ids::all's order.
    if (parameterIndex < 0 || parameterIndex >= ids::numParameters)
        return;
    auto& open = inGesture[(size_t) parameterIndex];
    if (starting == open)
        return; // an end without a start, or a second start
    if (starting)
        beginStep();
    open = starting;
    if (! starting)
        endStep();
}

void UndoHistory::beginStep()
{
    takeUpHostChanges();
    if (openScopes++ == 0 && ! std::any_of (inGesture.begin(), inGesture.end(), [] (bool b) { return b; }))
        opened = capture();
}

void UndoHistory::endStep()
{
    openScopes = std::max (0, openScopes - 1);
    if (openScopes > 0 || ! opened.has_value())
        return;
    Step step { *opened, capture() };
    opened.reset();
    if (! differs (step))
        return;
    push (std::move (step));
    if (onChange)
        onChange();
}

// From the state after a step to the one before it, or back: only what the step changed, so a
// value the host moved since then stays where the host put it.
void UndoHistory::go (const Snapshot& from, const Snapshot& to)
{
    const ScopedIgnore quiet (*this);
    if (from.slot != to.slot)
    {
        comparison.select (to.slot);
        return;
    }
    ChangedParameters changed;
    {
        const auto oneAtATime = presets.replacingSettings();
        const ScopedWholeSettingsChange wholeSettings;
        changed = setQuietly (parameters, to.values, [&] (size_t i) { return from.values[i] != to.values[i]; });
        presets.restore (to.preset);
    }
    announce (parameters, changed, Edit::user);
}

void UndoHistory::undo()
{
    moveStep (done, undone, true);
}

void UndoHistory::redo()
{
    moveStep (undone, done, false);
}

// Takes the latest step of one list, goes back before it (undo) or forward after it (redo), and
// keeps it on the other list.
void UndoHistory::moveStep (std::deque<Step>& from, std::deque<Step>& to, bool back)
{
    takeUpHostChanges();
    if (from.empty() || openScopes > 0)
        return;
    auto step = std::move (from.back());
    from.pop_back();
    if (back)
        go (step.after, step.before);
    else
        go (step.before, step.after);
    to.push_back (std::move (step));
    if (onChange)
        onChange();
}
} // namespace vuruvidad
