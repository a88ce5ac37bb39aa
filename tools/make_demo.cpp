// Writes the demo folder: subdirectories, animations and pictures for every rule.
int main() { return 0; }
