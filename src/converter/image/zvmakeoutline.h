// Outline images: MakeOutline paints every background pixel (TransparentColour) that touches a
// shape in green and writes the result as a Targa file.
#pragma once

#define MAKEOUTLINE_COLOUR 0x00FF00u

// Registers MakeOutline.
void MakeOutline_Register(void);
void MakeOutline_Exit(void);
