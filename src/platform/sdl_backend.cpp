// SDL2 window backend (in progress)
