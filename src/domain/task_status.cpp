// The task status derived from the start and end dates.
#include "domain/records.h"

namespace lh::domain {

TaskStatus Task::Status() const {
  // Without a start the task counts as not begun, even when an end is recorded.
  if (!started_at) return TaskStatus(kStatusTodo);
  if (done_at) return TaskStatus(kStatusDone);
  return TaskStatus(kStatusDoing);
}

TaskStatus Task::StatusOn(const Time& day) const {
  // Calendar dates, each in the offset its time carries; YYYY-MM-DD texts order like the dates.
  const std::string day_date = day.DateText();
  if (!started_at || started_at->DateText() > day_date) return TaskStatus(kStatusTodo);
  // Finished on the day itself still counts as doing on that day.
  if (done_at && done_at->DateText() < day_date) return TaskStatus(kStatusDone);
  return TaskStatus(kStatusDoing);
}

}  // namespace lh::domain
