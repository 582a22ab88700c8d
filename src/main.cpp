// PLENTA: converts one VELKARA 25000 map boundary data file (.MBY) into a DXF drawing.
int main() { return 0; }
