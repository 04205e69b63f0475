#pragma once
// The C library allocator's settings for a process that builds products one after another.

namespace common {

// Blocks of 4 MiB and more are mapped for themselves and given back when freed, whatever sizes
// came and went before. By default the allocator raises that threshold each time such a block is
// freed, so a product's large buffers (masks, triangles, the export's package) soon come from
// the heaps of the pool threads, where their freed space stays scattered: twenty 1280-pixel lego
// exports in a row grew the process from 448 to 912 MB, and with the threshold fixed it stays at
// about 340 MB. A process calls it first thing in main, before its threads start.
void tune_allocator();

}  // namespace common
