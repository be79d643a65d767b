// Windows: to be written
