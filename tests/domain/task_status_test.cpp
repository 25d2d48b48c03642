#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "domain/records.h"

namespace lh::domain {
namespace {

Time At(int year, int month, int day, int hour, int offset_hours = 0) {
  return Time::FromCivil(year, month, day, hour, 0, 0, 0, offset_hours * 3600, "");
}

Task WithDates(std::optional<Time> started, std::optional<Time> done) {
  Task task;
  task.started_at = started;
  task.done_at = done;
  return task;
}

TEST(TaskStatusTest, StatusNowFollowsStartAndEnd) {
  EXPECT_EQ(WithDates(std::nullopt, std::nullopt).Status(), "todo");
  EXPECT_EQ(WithDates(At(2024, 3, 10, 9), std::nullopt).Status(), "doing");
  EXPECT_EQ(WithDates(At(2024, 3, 10, 9), At(2024, 3, 12, 9)).Status(), "done");
}

TEST(TaskStatusTest, DoneWithoutStartIsTodoButDone) {
  Task task = WithDates(std::nullopt, At(2024, 3, 12, 9));
  EXPECT_TRUE(task.Done());
  EXPECT_EQ(task.Status(), "todo");
  EXPECT_EQ(task.StatusOn(At(2024, 3, 20, 12)), "todo");
}

TEST(TaskStatusTest, StatusOnAcrossTheWorkingSpan) {
  Task task = WithDates(At(2024, 3, 10, 15), At(2024, 3, 12, 8));
  struct Day {
    int day;
    const char* status;
  };
  for (Day d :
       {Day{9, "todo"}, Day{10, "doing"}, Day{11, "doing"}, Day{12, "doing"}, Day{13, "done"}}) {
    SCOPED_TRACE(d.day);
    // Early and late in the day give the same answer: only the date counts.
    EXPECT_EQ(task.StatusOn(At(2024, 3, d.day, 0)), d.status);
    EXPECT_EQ(task.StatusOn(At(2024, 3, d.day, 23)), d.status);
  }
  EXPECT_FALSE(WithDates(At(2024, 3, 10, 15), std::nullopt).Done());
  EXPECT_EQ(WithDates(At(2024, 3, 10, 15), std::nullopt).StatusOn(At(2030, 1, 1, 0)), "doing");
}

// Each time is read as a date in the offset it carries, not converted to one zone first.
TEST(TaskStatusTest, DatesTakenInEachTimesOwnOffset) {
  // 2024-03-10 22:00 at -05:00 is 2024-03-11 03:00 UTC; its own date is still the 10th.
  Task task = WithDates(At(2024, 3, 10, 22, -5), At(2024, 3, 12, 1, 3));  // done 11th 22:00 UTC
  EXPECT_EQ(task.StatusOn(At(2024, 3, 10, 12)), "doing");
  // The day argument in its own zone: 2024-03-13 01:00 at +03:00 is the 13th there.
  EXPECT_EQ(task.StatusOn(At(2024, 3, 13, 1, 3)), "done");
  // The end date is the 12th in its own offset, so the 12th is still "doing".
  EXPECT_EQ(task.StatusOn(At(2024, 3, 12, 12)), "doing");
}

}  // namespace
}  // namespace lh::domain
