// Entry point of the agent.
int main() { return 0; }
