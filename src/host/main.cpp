// retroview: the command line; picks the host and runs the viewer on the emulated PC.
int main() { return 0; }
