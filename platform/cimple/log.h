#pragma once
// The kit's log: providers log through it, and the adapter that hosts them
// directs it to its object manager. Levels 0 (failures) to 4 (details).
// Without a handler, entries go to standard error.

namespace cimple {

typedef void (*Log_Handler)(int level, const char* text, void* data);

void set_log_handler(Log_Handler handler, void* data);
void log(int level, const char* text);

}  // namespace cimple
