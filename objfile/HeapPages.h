// Large pages for the heap of a program that reads many inputs into many
// small allocations: with 4 KiB pages a link of ten thousand members spends
// more of its time on page faults and address-translation misses than on its
// work. The heap then grows in large steps, and what it has grown by is
// marked for large pages before the program touches it.
#pragma once

namespace objfile {

// From now on each growth of the heap reserves room ahead, and adviseHeap()
// marks it; the first such room is taken and marked at once. Where the C
// library offers neither, nothing changes.
void useLargeHeapPages();

// Marks what the heap has grown by since the last call for large pages.
// Cheap when it has not grown: callers call it once per input they read,
// or per function they compile.
void adviseHeap();

}  // namespace objfile
