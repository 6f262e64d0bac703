#pragma once
// Threads kept for the whole run, for work that is shared out many times
// over: the fit looks from all round and measures distances dozens of times,
// and starting and ending a dozen threads each time cost more processor
// time than the work of a small object itself.
#include <functional>

namespace v10 {

// How many workers Run() can give at most: the processors this process may
// run on.
int MostWorkers();

// Calls work(0) .. work(count - 1) at once, work(0) on the calling thread,
// and returns when all have returned. `count` is at most MostWorkers(); a
// call from inside work runs its own work one after another.
void RunWorkers(int count, const std::function<void(int)>& work);

}  // namespace v10
