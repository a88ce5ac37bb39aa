#pragma once
// The viewer shell: the program's main routine.
namespace viewer {

// Starts every module, runs the file list and the views until the user leaves, and ends the
// program (exit status 0) through the run time.
void Main();

}  // namespace viewer
