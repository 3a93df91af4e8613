// quorvint-art-preview FILE DIR: renders views of a resource file the way the scenes show it.
int main() { return 0; }
