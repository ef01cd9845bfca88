// Developer tools entry: replaced by the sub-command dispatcher.
int main() { return 0; }
