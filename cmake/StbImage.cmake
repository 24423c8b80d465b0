# The copy of stb_image that engine/media/ImageFile.cpp compiles: Debian's
# header with seven faults mended where no check before the decoder can reach
# them and the header has no hook. A JPEG's DC value is summed and scaled in
# an int, which a file can push past what an int holds: those lines call
# PlJpegDc instead, which ImageFile.cpp defines. A PNG's empty first IDAT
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
# read: 2 GB for a few hundred bytes. And colour sampled at half the width
# in rows of two samples was smoothed where libjpeg-turbo repeats them.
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
  pl_stb_write(StbImage.cmake)
  return()
endif()

pl_stb_mended_copy(stb_image.h StbImageChecked.h StbImage.cmake
  "Mending stb_image's JPEG DC arithmetic and half-width colour, PNG data chunks, short and OS/2 palettes")
