/* The yardstick of bench_startup: the least a program with a window does,
   SDL2 brought up, a window made, filled and shown once, and closed. */
#include <SDL2/SDL.h>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, 0);
    if (!w) return 2;
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (s) {
        SDL_FillRect(s, NULL, SDL_MapRGB(s->format, 0, 0, 128));
        SDL_UpdateWindowSurface(w);
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
