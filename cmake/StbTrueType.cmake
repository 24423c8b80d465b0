# The copy of stb_truetype that engine/media/FontAsset.cpp compiles: Debian's
# header with three mends in its drawing, where the checks before it cannot
# reach and the header has no hook, and its vertical filter made to walk
# the atlas row by row.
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
  # The vertical filter, row by row: each column's running sum and its last
  # samples kept aside, the same sums as column by column without striding
  # down the whole atlas for every column, which took two thirds of the
  # time of an atlas of large glyphs.
  pl_stb_replace([==[
static void stbtt__v_prefilter(unsigned char *pixels, int w, int h, int stride_in_bytes, unsigned int kernel_width)
{
   unsigned char buffer[STBTT_MAX_OVERSAMPLE];
   int safe_h = h - kernel_width;
   int j;
   STBTT_memset(buffer, 0, STBTT_MAX_OVERSAMPLE); // suppress bogus warning from VS2013 -analyze
   for (j=0; j < w; ++j) {
      int i;
      unsigned int total;
      STBTT_memset(buffer, 0, kernel_width);

      total = 0;

      // make kernel_width a constant in common cases so compiler can optimize out the divide
      switch (kernel_width) {
         case 2:
            for (i=0; i <= safe_h; ++i) {
               total += pixels[i*stride_in_bytes] - buffer[i & STBTT__OVER_MASK];
               buffer[(i+kernel_width) & STBTT__OVER_MASK] = pixels[i*stride_in_bytes];
               pixels[i*stride_in_bytes] = (unsigned char) (total / 2);
            }
            break;
         case 3:
            for (i=0; i <= safe_h; ++i) {
               total += pixels[i*stride_in_bytes] - buffer[i & STBTT__OVER_MASK];
               buffer[(i+kernel_width) & STBTT__OVER_MASK] = pixels[i*stride_in_bytes];
               pixels[i*stride_in_bytes] = (unsigned char) (total / 3);
            }
            break;
         case 4:
            for (i=0; i <= safe_h; ++i) {
               total += pixels[i*stride_in_bytes] - buffer[i & STBTT__OVER_MASK];
               buffer[(i+kernel_width) & STBTT__OVER_MASK] = pixels[i*stride_in_bytes];
               pixels[i*stride_in_bytes] = (unsigned char) (total / 4);
            }
            break;
         case 5:
            for (i=0; i <= safe_h; ++i) {
               total += pixels[i*stride_in_bytes] - buffer[i & STBTT__OVER_MASK];
               buffer[(i+kernel_width) & STBTT__OVER_MASK] = pixels[i*stride_in_bytes];
               pixels[i*stride_in_bytes] = (unsigned char) (total / 5);
            }
            break;
         default:
            for (i=0; i <= safe_h; ++i) {
               total += pixels[i*stride_in_bytes] - buffer[i & STBTT__OVER_MASK];
               buffer[(i+kernel_width) & STBTT__OVER_MASK] = pixels[i*stride_in_bytes];
               pixels[i*stride_in_bytes] = (unsigned char) (total / kernel_width);
            }
            break;
      }

      for (; i < h; ++i) {
         STBTT_assert(pixels[i*stride_in_bytes] == 0);
         total -= buffer[i & STBTT__OVER_MASK];
         pixels[i*stride_in_bytes] = (unsigned char) (total / kernel_width);
      }

      pixels += 1;
   }
}

]==] [==[
static void stbtt__v_prefilter(unsigned char *pixels, int w, int h, int stride_in_bytes, unsigned int kernel_width)
{
   unsigned int *total;
   unsigned char *kept;
   size_t size;
   int i, j;
   if (w <= 0 || h <= 0 || kernel_width < 1) return;
   size = (sizeof(unsigned int) + kernel_width) * (size_t) w;
   total = (unsigned int *) STBTT_malloc(size, NULL);
   if (!total) return;
   kept = (unsigned char *) (total + w);
   STBTT_memset(total, 0, size);
   for (i=0; i < h; ++i) {
      unsigned char *row = pixels + (size_t) i * (size_t) stride_in_bytes;
      unsigned char *oldest = kept + (size_t) (i % (int) kernel_width) * (size_t) w;
      for (j=0; j < w; ++j) {
         total[j] += row[j] - oldest[j];
         oldest[j] = row[j];
         row[j] = (unsigned char) (kernel_width == 2 ? total[j] >> 1 : total[j] / kernel_width);
      }
   }
   STBTT_free(total, NULL);
}

]==])
  pl_stb_write(StbTrueType.cmake)
  return()
endif()

pl_stb_mended_copy(stb_truetype.h StbTrueTypeChecked.h StbTrueType.cmake
  "Mending stb_truetype's glyph boxes, the rasteriser's first row and steep edges, and its vertical filter")
