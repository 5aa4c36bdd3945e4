/*
 * Checks that VEXAL_ASSERT lets a true condition through and, on a false one, ends the process
 * with the expression, file and line.
 */
#include "vexal/util/Assert.h"

#include <gtest/gtest.h>

namespace {
int checkedIndex(int idx, int size)
{
    VEXAL_ASSERT(idx >= 0 && idx < size);
    return idx;
}
}  // namespace

TEST(EngineAssertion, PassingConditionReturnsNormally)
{
    EXPECT_EQ(checkedIndex(3, 4), 3);
}

TEST(EngineAssertionDeathTest, FailureNamesExpressionFileAndLine)
{
    EXPECT_DEATH(checkedIndex(4, 4),
                 "Assertion failed: idx >= 0 && idx < size, file .*AssertTest\\.cpp, line [0-9]+");
}
