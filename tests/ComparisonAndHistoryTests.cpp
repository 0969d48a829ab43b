#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

// The preset manager's rules, the A/B slots and the undo history, as the editor and the host use
// them.
using namespace testing_support;
using namespace vuruvidad;

namespace
{
// A knob drag as the editor's attachments make it: one gesture, several values.
void drag (HarmonicsProcessor& p, const char* id, std::initializer_list<float> values)
{
    auto* param = p.parameters.getParameter (id);
    param->beginChangeGesture();
    for (float v : values)
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    param->endChangeGesture();
}

// A host's automation: values without gestures.
void automate (HarmonicsProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

const Preset& factoryNamed (const HarmonicsProcessor& p, const juce::String& name)
{
    for (const auto& preset : p.presets.factoryBank())
        if (preset.name == name)
            return preset;
    return p.presets.factoryBank().front();
}

void loadInEditor (HarmonicsProcessor& p, const Preset& preset)
{
    const UndoHistory::ScopedStep oneStep (p.history);
    p.presets.apply (preset);
}

void switchInEditor (HarmonicsProcessor& p, int slot)
{
    const UndoHistory::ScopedStep oneStep (p.history);
    p.comparison.select (slot);
}
} // namespace

// The parameters a preset leaves alone come from one list: loading leaves them as they are and
// "modified" passes them by. The program list and the arrows step as before.
TEST (PresetManager, OneListOfWhatAPresetLeavesAlone)
{
    HarmonicsProcessor p;
    juce::StringArray leftAlone;
    for (size_t i = 0; i < (size_t) ids::numParameters; ++i)
        if (presetLeavesAlone (i))
            leftAlone.add (ids::all[i]);
    EXPECT_EQ (leftAlone, juce::StringArray ({ "mode", "bypass", "oversampling" })); // in host order

    setParam (p, ids::bypass, 1.0f);
    setParam (p, ids::mode, 2.0f);
    EXPECT_FALSE (p.presets.isModified());
    p.presets.apply (factoryNamed (p, "Pentode Bite"));
    EXPECT_FLOAT_EQ (getParam (p, ids::bypass), 1.0f);
    EXPECT_FLOAT_EQ (getParam (p, ids::mode), 2.0f);
    EXPECT_FLOAT_EQ (getParam (p, ids::drive), 18.0f);
    EXPECT_FALSE (p.presets.isModified());
    setParam (p, ids::bypass, 0.0f);
    EXPECT_FALSE (p.presets.isModified());
    setParam (p, ids::mix, 50.0f);
    EXPECT_TRUE (p.presets.isModified());

    // Program index and stepping: the factory bank in order, wrapping at both ends.
    const int pentode = p.getCurrentProgram();
    EXPECT_EQ (p.getProgramName (pentode), "Pentode Bite");
    p.presets.step (1);
    EXPECT_EQ (p.getCurrentProgram(), pentode + 1);
    p.presets.apply (p.presets.factoryBank().front());
    p.presets.step (-1);
    EXPECT_EQ (p.getCurrentProgram(), p.getNumPrograms() - 1);
    p.presets.step (1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.presets.loadedName(), p.presets.factoryBank()[3].name);
}

// The room tells its listeners when the loaded preset or its modified mark changes, host
// automation included (at the editor's next poll), and not otherwise.
TEST (PresetManager, TellsWhenTheLoadedPresetOrItsMarkChanges)
{
    HarmonicsProcessor p;
    struct Counter : PresetManager::Listener
    {
        int calls = 0;
        void loadedPresetChanged() override { ++calls; }
    } counter;
    p.presets.addListener (&counter);
    auto settle = [&p] { p.presets.pollModified(); };
    settle();
    counter.calls = 0;

    p.presets.apply (factoryNamed (p, "Air"));
    EXPECT_EQ (counter.calls, 1); // at once, on the message thread
    automate (p, ids::drive, 3.0f);
    settle();
    EXPECT_EQ (counter.calls, 2); // now modified
    automate (p, ids::drive, 4.0f);
    settle();
    EXPECT_EQ (counter.calls, 2); // still modified: nothing to tell
    automate (p, ids::drive, 10.0f); // Air's drive again
    settle();
    EXPECT_EQ (counter.calls, 3);
    p.presets.removeListener (&counter);
}

TEST (Comparison, SwitchAndCopy)
{
    HarmonicsProcessor p;
    EXPECT_EQ (p.comparison.active(), Comparison::A);
    p.presets.apply (factoryNamed (p, "Bus Glue"));
    setParam (p, ids::drive, 7.0f);
    setParam (p, ids::bypass, 1.0f);

    p.comparison.select (Comparison::B); // B starts as the settings the plug-in opened with
    EXPECT_EQ (p.comparison.active(), Comparison::B);
    EXPECT_FLOAT_EQ (getParam (p, ids::drive), 0.0f);
    EXPECT_EQ (p.presets.loadedName(), "Default");
    EXPECT_FLOAT_EQ (getParam (p, ids::bypass), 1.0f); // the host's bypass stays the host's

    setParam (p, ids::mix, 60.0f);
    p.comparison.select (Comparison::A);
    EXPECT_FLOAT_EQ (getParam (p, ids::drive), 7.0f);
    EXPECT_FLOAT_EQ (getParam (p, ids::mix), 100.0f);
    EXPECT_EQ (p.presets.loadedName(), "Bus Glue");
    EXPECT_TRUE (p.presets.isModified());
    EXPECT_TRUE (p.comparison.slotsDiffer());

    p.comparison.copyToOther(); // A -> B
    EXPECT_FALSE (p.comparison.slotsDiffer());
    p.comparison.select (Comparison::B);
    EXPECT_FLOAT_EQ (getParam (p, ids::drive), 7.0f);
    EXPECT_EQ (p.presets.loadedName(), "Bus Glue");
    EXPECT_TRUE (p.presets.isModified());
    p.comparison.select (Comparison::B); // already active: nothing
    EXPECT_EQ (p.comparison.active(), Comparison::B);
}

// "Differs" is one measure for the preset mark, A/B and the history: a value back from a host's
// normalised float a hair off is the same value everywhere; one step of a knob differs everywhere.
TEST (PresetManager, OneMeasureOfDifferenceForPresetsSlotsAndHistory)
{
    struct Case { const char* id; float nudge; bool differs; };
    for (const auto& c : { Case { ids::lowsplit, 1.0e-7f, false }, Case { ids::drive, 2.0e-7f, false }, Case { ids::mix, 1.0e-7f, false },
                           Case { ids::lowsplit, 2.0e-3f, true }, Case { ids::drive, 0.1f / 24.0f, true }, Case { ids::mix, 0.1f / 100.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.id) + " + " + juce::String (c.nudge));
        HarmonicsProcessor p;
        p.presets.apply (factoryNamed (p, "Bus Glue"));
        p.comparison.copyToOther();
        p.history.clear();
        ASSERT_FALSE (p.presets.isModified());
        ASSERT_FALSE (p.comparison.slotsDiffer());

        auto* param = p.parameters.getParameter (c.id);
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getValue() + (param->getValue() > 0.5f ? -c.nudge : c.nudge)); // inside the range
        param->endChangeGesture();
        EXPECT_EQ (p.presets.isModified(), c.differs);
        EXPECT_EQ (p.comparison.slotsDiffer(), c.differs);
        EXPECT_EQ (p.history.size(), c.differs ? 1u : 0u);
    }
}

// A session keeps both slots and which one plays, in any locale; a session from before A/B
// gives both slots its settings.
TEST (Comparison, SessionsKeepBothSlots)
{
    ScopedCommaLocale comma;
    HarmonicsProcessor p;
    p.presets.apply (factoryNamed (p, "Tape Saturation"));
    setParam (p, ids::drive, 13.7f);
    p.comparison.select (Comparison::B);
    p.presets.apply (factoryNamed (p, "Air"));
    setParam (p, ids::mix, 42.5f);

    juce::MemoryBlock session;
    p.getStateInformation (session);
    HarmonicsProcessor restored;
    ASSERT_TRUE (restored.loadState (session.getData(), (int) session.getSize()));
    EXPECT_EQ (restored.comparison.active(), Comparison::B);
    EXPECT_EQ (currentValues (restored.parameters), currentValues (p.parameters));
    EXPECT_EQ (restored.presets.loadedName(), "Air");
    EXPECT_TRUE (restored.presets.isModified());
    restored.comparison.select (Comparison::A);
    EXPECT_FLOAT_EQ (getParam (restored, ids::drive), 13.7f);
    EXPECT_EQ (restored.presets.loadedName(), "Tape Saturation");
    EXPECT_TRUE (restored.presets.isModified());
    setParam (restored, ids::drive, 9.0f);
    EXPECT_FALSE (restored.presets.isModified()); // measured against the slot's preset

    HarmonicsProcessor fromBefore;
    ASSERT_TRUE (loadSession (fromBefore, goldenSession ("hot-session.bin")));
    EXPECT_EQ (fromBefore.comparison.active(), Comparison::A);
    EXPECT_FALSE (fromBefore.comparison.slotsDiffer());
}

// Undo and redo: a knob drag is one step, a preset load and an A/B switch are one step each,
// and each comes back exactly, the loaded preset and the playing slot with it.
TEST (History, StepsAreGesturesPresetLoadsAndSwitches)
{
    HarmonicsProcessor p;
    const auto start = currentValues (p.parameters);
    drag (p, ids::drive, { 3.0f, 6.0f, 9.5f });
    EXPECT_EQ (p.history.size(), 1u);
    loadInEditor (p, factoryNamed (p, "Drum Crunch"));
    EXPECT_EQ (p.history.size(), 2u);
    const auto crunch = currentValues (p.parameters);
    switchInEditor (p, Comparison::B);
    EXPECT_EQ (p.history.size(), 3u);
    drag (p, ids::mix, { 80.0f });
    EXPECT_EQ (p.history.size(), 4u);
    const auto end = currentValues (p.parameters);

    p.history.undo(); // the mix drag
    EXPECT_FLOAT_EQ (getParam (p, ids::mix), 100.0f);
    p.history.undo(); // the switch
    EXPECT_EQ (p.comparison.active(), Comparison::A);
    EXPECT_EQ (currentValues (p.parameters), crunch);
    EXPECT_EQ (p.presets.loadedName(), "Drum Crunch");
    p.history.undo(); // the load
    EXPECT_EQ (p.presets.loadedName(), "Default");
    EXPECT_FLOAT_EQ (getParam (p, ids::drive), 9.5f);
    p.history.undo(); // the drag
    EXPECT_EQ (currentValues (p.parameters), start);
    EXPECT_FALSE (p.history.canUndo());

    for (int i = 0; i < 4; ++i)
        p.history.redo();
    EXPECT_FALSE (p.history.canRedo());
    EXPECT_EQ (currentValues (p.parameters), end);
    EXPECT_EQ (p.comparison.active(), Comparison::B);

    // A new step after an undo drops what could be redone.
    p.history.undo();
    drag (p, ids::high, { 150.0f });
    EXPECT_FALSE (p.history.canRedo());
}

// Undoing and redoing sets each parameter inside a gesture, so hosts record it, and the
// history does not take those gestures for new steps.
TEST (History, UndoIsOneGesturePerParameterAndNotAStep)
{
    HarmonicsProcessor p;
    loadInEditor (p, factoryNamed (p, "Parallel Grit"));
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    } counter;
    for (auto* id : ids::all)
        p.parameters.getParameter (id)->addListener (&counter);
    p.history.undo();
    for (auto* id : ids::all)
        p.parameters.getParameter (id)->removeListener (&counter);
    EXPECT_EQ (counter.begins, 9); // drive, the three types, three amounts, match, mix
    EXPECT_EQ (counter.ends, 9);
    EXPECT_FALSE (p.history.canUndo());
    EXPECT_TRUE (p.history.canRedo());
}

// The host's automation and program changes are the host's: they add no step, and undoing a
// step leaves a value the host moved since where the host put it.
TEST (History, TheHostsAutomationIsNotAStep)
{
    HarmonicsProcessor p;
    drag (p, ids::drive, { 12.0f });
    automate (p, ids::mix, 30.0f);
    automate (p, ids::lowsplit, 300.0f);
    EXPECT_EQ (p.history.size(), 1u);

    p.history.undo(); // the drag only: the automated values stay where the host put them
    EXPECT_FLOAT_EQ (getParam (p, ids::drive), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, ids::mix), 30.0f);
    EXPECT_FLOAT_EQ (getParam (p, ids::lowsplit), 300.0f);
}

// A program the host picks (from its preset menu, which is how LV2 hosts load a preset too, on
// whatever thread it calls on) is one step, as a pick from the editor's menu is: undo brings the
// whole state before it back, preset name included. A session the host restores starts a new
// history: an undo never mixes the loaded state with an older one.
TEST (History, AHostsProgramIsOneStepAndASessionANewHistory)
{
    for (const bool otherThread : { false, true })
    {
        SCOPED_TRACE (otherThread ? "picked on another thread" : "picked on the message thread");
        HarmonicsProcessor p;
        drag (p, ids::drive, { 3.0f, 8.1f });
        drag (p, ids::lowsplit, { 150.0f });
        const auto beforePick = currentValues (p.parameters);
        const auto nameBefore = p.presets.loadedName();
        const int program = p.presets.numPrograms() - 1;
        if (otherThread)
            std::thread ([&] { p.setCurrentProgram (program); }).join();
        else
            p.setCurrentProgram (program);
        const auto picked = currentValues (p.parameters);
        EXPECT_EQ (p.presets.loadedName(), p.presets.factoryBank().back().name);
        EXPECT_TRUE (p.history.canUndo());
        EXPECT_EQ (p.history.size(), 3u);

        p.history.undo();
        EXPECT_TRUE (currentValues (p.parameters) == beforePick);
        EXPECT_EQ (p.presets.loadedName(), nameBefore);
        p.history.redo();
        EXPECT_TRUE (currentValues (p.parameters) == picked);
        EXPECT_FALSE (p.presets.isModified());
        p.setCurrentProgram (program); // the same program, unmodified: no step
        EXPECT_EQ (p.history.size(), 3u);
        p.history.undo();
        p.history.undo();
        EXPECT_FLOAT_EQ (getParam (p, ids::lowsplit), 200.0f); // the steps before the pick, in order
        EXPECT_FLOAT_EQ (getParam (p, ids::drive), 8.1f);
    }

    HarmonicsProcessor saved;
    saved.setCurrentProgram (saved.presets.numPrograms() - 1);
    juce::MemoryBlock session;
    saved.getStateInformation (session);
    HarmonicsProcessor p;
    drag (p, ids::drive, { 3.0f, 8.1f });
    ASSERT_TRUE (p.loadState (session.getData(), (int) session.getSize()));
    const auto loaded = currentValues (p.parameters);
    EXPECT_FALSE (p.history.canUndo());
    p.history.undo();
    EXPECT_TRUE (currentValues (p.parameters) == loaded);
    drag (p, ids::mix, { 40.0f }); // and the new history works as ever
    p.history.undo();
    EXPECT_TRUE (currentValues (p.parameters) == loaded);
}

TEST (History, IsBounded)
{
    HarmonicsProcessor p;
    for (int i = 0; i < (int) UndoHistory::kMaxSteps + 50; ++i)
        drag (p, ids::drive, { (float) (i % 240) / 10.0f });
    EXPECT_EQ (p.history.size(), UndoHistory::kMaxSteps);
    EXPECT_GE (UndoHistory::kMaxSteps, 100u);
    int undone = 0;
    while (p.history.canUndo())
    {
        p.history.undo();
        ++undone;
    }
    EXPECT_EQ (undone, (int) UndoHistory::kMaxSteps);
    EXPECT_NEAR (getParam (p, ids::drive), 4.9f, 1e-4f); // the step before the oldest kept: i = 49
}
