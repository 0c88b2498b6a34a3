// Entry of every process: start-up, then one command.
int main() { return 0; }
