#pragma once
// Ending the process at the points where the program ends (Exit, Stop,
// the report's Exit, start-up errors). Tests replace the handler to record
// the end instead; callers return right after calling EndProgram.
#include <functional>

void EndProgram(int code = 0);
void setEndProgramHandler(std::function<void(int)> handler);
