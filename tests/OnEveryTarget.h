#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <iostream>

namespace testing_support
{
// Runs a test body once for every instruction set Highway built for and this CPU has (AVX-512,
// AVX2, SSE4, scalar, ...), so the paths that CPUs older than the test machine's take are
// covered too.
template <typename Body>
void onEveryTarget (Body body)
{
    const auto targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE (targets.empty());
    static const bool listed = [&]
    {
        std::cout << "instruction sets run:";
        for (auto target : targets)
            std::cout << " " << hwy::TargetName (target);
        std::cout << "\n";
        return true;
    }();
    (void) listed;
    for (auto target : targets)
    {
        SCOPED_TRACE (hwy::TargetName (target));
        hwy::SetSupportedTargetsForTest (target);
        body();
    }
    hwy::SetSupportedTargetsForTest (0);
}
} // namespace testing_support
