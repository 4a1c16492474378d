// The crop editor over the stage while the crop mode is open. It has no controls yet: the crop
// mode is not opened from anywhere.
export function CropEditor() {
  return null;
}
