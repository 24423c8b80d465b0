# The copy of stb_truetype that engine/media/FontAsset.cpp compiles: Debian's
# header with three mends in its drawing, where the checks before it cannot
# reach and the header has no hook.
# - A glyph's bitmap box is asked of PlGlyphDrawingBox, which FontAsset.cpp
#   defines: the box the font stores, or, for a glyph whose outline leaves
#   that box, the outline's own box, so that the whole outline is drawn and
#   the rasteriser never clips it.
# - An edge wholly above the bitmap's first row is cut to nothing there
#   whatever row the bitmap starts on; the header did so only for a bitmap
#   that does not start on the baseline, and stopped on an assertion (or
#   drew a wrong row) for one that does.
# - Where an edge crosses more than one pixel of a row, the heights it
#   reaches at the pixels' sides are kept within the part of the row it
#   covers: in single precision, far from the origin (a glyph of thousands
#   of pixels), a steep edge's height came out past its end, and it stopped
#   on an assertion or counted that pixel a little short.
include(${CMAKE_CURRENT_LIST_DIR}/StbMend.cmake)
if(CMAKE_SCRIPT_MODE_FILE)
  pl_stb_replace([==[
STBTT_DEF void stbtt_GetGlyphBitmapBoxSubpixel(const stbtt_fontinfo *font, int glyph, float scale_x, float scale_y,float shift_x, float shift_y, int *ix0, int *iy0, int *ix1, int *iy1)
{
   int x0=0,y0=0,x1,y1; // =0 suppresses compiler warning
   if (!stbtt_GetGlyphBox(font, glyph, &x0,&y0,&x1,&y1)) {
]==] [==[
static int PlGlyphDrawingBox(const stbtt_fontinfo *font, int glyph, int *x0, int *y0, int *x1, int *y1);
STBTT_DEF void stbtt_GetGlyphBitmapBoxSubpixel(const stbtt_fontinfo *font, int glyph, float scale_x, float scale_y,float shift_x, float shift_y, int *ix0, int *iy0, int *ix1, int *iy1)
{
   int x0=0,y0=0,x1,y1; // =0 suppresses compiler warning
   if (!PlGlyphDrawingBox(font, glyph, &x0,&y0,&x1,&y1)) {
]==])
  pl_stb_replace([==[
               if (j == 0 && off_y != 0) {
]==] [==[
               if (j == 0) {
]==])
  pl_stb_replace([==[
               if (y_crossing > y_bottom)
                  y_crossing = y_bottom;
]==] [==[
               if (y_crossing > sy1)
                  y_crossing = sy1;
]==])
  pl_stb_replace([==[
               if (y_final > y_bottom) {
                  y_final = y_bottom;
                  dy = (y_final - y_crossing ) / (x2 - (x1+1)); // if denom=0, y_final = y_crossing, so y_final <= y_bottom
               }
]==] [==[
               if (y_final > sy1) {
                  y_final = sy1;
                  if (x2 > x1+1)
                     dy = (y_final - y_crossing ) / (x2 - (x1+1));
               }
]==])
  pl_stb_write(StbTrueType.cmake)
  return()
endif()

pl_stb_mended_copy(stb_truetype.h StbTrueTypeChecked.h StbTrueType.cmake
  "Mending stb_truetype's glyph boxes and the rasteriser's first row and steep edges")
