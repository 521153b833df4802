// Entry point; the start-up sequence lands with the shell.
int main() { return 0; }
