// Placeholder until the SDL2 host lands; remove when the folder has sources.
