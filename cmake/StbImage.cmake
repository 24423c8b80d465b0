# The copy of stb_image that engine/media/ImageFile.cpp compiles: Debian's
# header with the faults below mended where no check before the decoder can
# reach them and the header has no hook. A JPEG's DC value is summed and
# scaled in an int, which a file can push past what an int holds: those
# lines call PlJpegDc instead, which ImageFile.cpp defines. A PNG's empty first IDAT
# chunk is copied into its data buffer before there is one (a null pointer
# given to memcpy): an empty chunk is not copied at all. A BMP's or PNG's
# palette is a stack array filled only as far as the file's colours go, and
# its pixels may name any of 256: the array is filled with opaque black
# first (PlOpaqueBlackPalette, in ImageFile.cpp). A JPEG whose colour is
# sampled at half the width (4:2:2) had the weights of the last two colour
# samples swapped in its second-to-last column of pixels. An OS/2 BMP (a
# header of 12 bytes) had its palette counted as if the header were 24 bytes
# long: four colours short, and a file of two colours refused. A PNG data
# chunk's buffer grew to the length the chunk declares before the chunk was
# read: 2 GB for a few hundred bytes. Colour sampled at half the width in
# rows of two samples was smoothed where libjpeg-turbo repeats them. And a
# Photoshop picture's white matte was taken off with casts out of range
# (a dark pixel of low alpha), after a picture of 16 bits a channel was
# cut to 8 bits, whose run-coded channels it read as if of 8.
include(${CMAKE_CURRENT_LIST_DIR}/StbMend.cmake)
if(CMAKE_SCRIPT_MODE_FILE)
  # Baseline blocks: the sum, then the product with the quantizer.
  pl_stb_replace([==[
   dc = j->img_comp[b].dc_pred + diff;
   j->img_comp[b].dc_pred = dc;
   data[0] = (short) (dc * dequant[0]);
]==] [==[
   if (!PlJpegDc(j->img_comp[b].dc_pred, diff, dequant[0], &dc, &data[0])) return stbi__err("DC value out of range","Corrupt JPEG");
   j->img_comp[b].dc_pred = dc;
]==])
  # The first DC scan of a progressive frame: the sum, then the shift.
  pl_stb_replace([==[
      dc = j->img_comp[b].dc_pred + diff;
      j->img_comp[b].dc_pred = dc;
      data[0] = (short) (dc * (1 << j->succ_low));
]==] [==[
      if (!PlJpegDc(j->img_comp[b].dc_pred, diff, 1 << j->succ_low, &dc, &data[0])) return stbi__err("DC value out of range","Corrupt JPEG");
      j->img_comp[b].dc_pred = dc;
]==])
  # Reading no bytes is what an empty chunk asks for.
  pl_stb_replace([==[
            if (!stbi__getn(s, z->idata+ioff,c.length)) return stbi__err("outofdata","Corrupt PNG");
]==] [==[
            if (c.length != 0 && !stbi__getn(s, z->idata+ioff,c.length)) return stbi__err("outofdata","Corrupt PNG");
]==])
  # A palette starts opaque black, so that an index past the colours a
  # BMP or PNG gives shows that, not what the stack held before.
  pl_stb_replace([==[
   stbi_uc pal[256][4];
   int psize=0,i,j,width;
]==] [==[
   stbi_uc pal[256][4];
   int psize=0,i,j,width;
   PlOpaqueBlackPalette(pal[0]);
]==])
  pl_stb_replace([==[
   stbi_uc palette[1024], pal_img_n=0;
]==] [==[
   stbi_uc palette[1024], pal_img_n=0;
   PlOpaqueBlackPalette(palette);
]==])
  # The second-to-last output of a row lies nearest the last sample, as
  # every output before it lies nearest its own.
  pl_stb_replace([==[
   out[i*2+0] = stbi__div4(input[w-2]*3 + input[w-1] + 2);
]==] [==[
   out[i*2+0] = stbi__div4(input[w-1]*3 + input[w-2] + 2);
]==])
  # The colours of an OS/2 palette lie between its 12-byte header and the pixels.
  pl_stb_replace([==[
         psize = (info.offset - info.extra_read - 24) / 3;
]==] [==[
         psize = (info.offset - info.extra_read - info.hsz) / 3;
]==])
  # A PNG data chunk is read into a buffer grown to its declared length
  # first: one that declares more bytes than the file has left is refused
  # before the buffer grows, as reading it would fail (PlStbBytesLeft, in
  # ImageFile.cpp, says what is left).
  pl_stb_replace([==[
static int stbi__parse_png_file(stbi__png *z, int scan, int req_comp)
{
]==] [==[
static stbi__uint32 PlStbBytesLeft(stbi__context *s);
static int stbi__parse_png_file(stbi__png *z, int scan, int req_comp)
{
]==])
  pl_stb_replace([==[
            if ((int)(ioff + c.length) < (int)ioff) return 0;
]==] [==[
            if ((int)(ioff + c.length) < (int)ioff) return 0;
            if (c.length > PlStbBytesLeft(s)) return stbi__err("outofdata","Corrupt PNG");
]==])
  # Colour sampled at half the width in rows of one or two samples is
  # repeated, each sample twice (and, sampled at half the height too, each
  # row twice), as libjpeg-turbo does: it smooths only longer rows.
  pl_stb_replace([==[
         else if (r->hs == 2 && r->vs == 1) r->resample = stbi__resample_row_h_2;
]==] [==[
         else if (r->hs == 2 && r->vs <= 2 && r->w_lores <= 2) r->resample = stbi__resample_row_generic;
         else if (r->hs == 2 && r->vs == 1) r->resample = stbi__resample_row_h_2;
]==])
  # A Photoshop picture of 16 bits a channel is decoded at 16 bits, run-coded
  # too (its runs walk two bytes a sample), whatever depth is asked for, so
  # that its matte is taken off before the values are cut to 8 bits (which
  # stb_image does after it, as it does for a PNG of 16 bits).
  pl_stb_replace([==[
static void *stbi__psd_load(stbi__context *s, int *x, int *y, int *comp, int req_comp, stbi__result_info *ri, int bpc)
{
]==] [==[
static int PlPsdDecodeRle16(stbi__context *s, stbi__uint16 *p, int pixelCount);
static void PlPsdUnmatte8(stbi_uc *pixel);
static void PlPsdUnmatte16(stbi__uint16 *pixel);
static void *stbi__psd_load(stbi__context *s, int *x, int *y, int *comp, int req_comp, stbi__result_info *ri, int bpc)
{
]==])
  pl_stb_replace([==[
   if (!compression && bitdepth == 16 && bpc == 16) {
]==] [==[
   STBI_NOTUSED(bpc);
   if (bitdepth == 16) {
]==])
  pl_stb_replace([==[
         p = out+channel;
         if (channel >= channelCount) {
            // Fill this channel with default data.
            for (i = 0; i < pixelCount; i++, p += 4)
               *p = (channel == 3 ? 255 : 0);
         } else {
            // Read the RLE data.
            if (!stbi__psd_decode_rle(s, p, pixelCount)) {
]==] [==[
         p = out+channel;
         if (channel >= channelCount && ri->bits_per_channel == 16) {
            stbi__uint16 *q = ((stbi__uint16 *) out) + channel;
            for (i = 0; i < pixelCount; i++, q += 4)
               *q = (channel == 3 ? 65535 : 0);
         } else if (channel >= channelCount) {
            // Fill this channel with default data.
            for (i = 0; i < pixelCount; i++, p += 4)
               *p = (channel == 3 ? 255 : 0);
         } else {
            // Read the RLE data.
            if (!(ri->bits_per_channel == 16 ? PlPsdDecodeRle16(s, ((stbi__uint16 *) out) + channel, pixelCount)
                                             : stbi__psd_decode_rle(s, p, pixelCount))) {
]==])
  pl_stb_replace([==[
            if (bitdepth == 16 && bpc == 16) {
               stbi__uint16 *q = ((stbi__uint16 *) out) + channel;
]==] [==[
            if (ri->bits_per_channel == 16) {
               stbi__uint16 *q = ((stbi__uint16 *) out) + channel;
]==])
  # Its colour is stored over a white matte, which is taken off again: a
  # colour darker than the matte leaves (ImageMagick stores colour as it
  # is) came out of range, cast to a byte or a short, where ImageMagick
  # clamps it (PlPsdUnmatte8 and PlPsdUnmatte16, in ImageFile.cpp).
  pl_stb_replace([==[
            if (pixel[3] != 0 && pixel[3] != 65535) {
               float a = pixel[3] / 65535.0f;
               float ra = 1.0f / a;
               float inv_a = 65535.0f * (1 - ra);
               pixel[0] = (stbi__uint16) (pixel[0]*ra + inv_a);
               pixel[1] = (stbi__uint16) (pixel[1]*ra + inv_a);
               pixel[2] = (stbi__uint16) (pixel[2]*ra + inv_a);
            }
]==] [==[
            PlPsdUnmatte16(pixel);
]==])
  pl_stb_replace([==[
            if (pixel[3] != 0 && pixel[3] != 255) {
               float a = pixel[3] / 255.0f;
               float ra = 1.0f / a;
               float inv_a = 255.0f * (1 - ra);
               pixel[0] = (unsigned char) (pixel[0]*ra + inv_a);
               pixel[1] = (unsigned char) (pixel[1]*ra + inv_a);
               pixel[2] = (unsigned char) (pixel[2]*ra + inv_a);
            }
]==] [==[
            PlPsdUnmatte8(pixel);
]==])
  pl_stb_write(StbImage.cmake)
  return()
endif()

pl_stb_mended_copy(stb_image.h StbImageChecked.h StbImage.cmake
  "Mending stb_image's JPEG DC arithmetic and half-width colour, PNG data chunks, short and OS/2 palettes, Photoshop mattes and depths")
