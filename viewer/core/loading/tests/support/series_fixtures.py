"""Writes small DICOM series that the C++ writer cannot make: Siemens mosaics, big-endian
and colour pixels, diffusion b-values, and coronal and sagittal planes whose voxels tell
their own patient position. Usage: series_fixtures.py KIND FOLDER [EXTRA]."""
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian, generate_uid

MR_IMAGE = "1.2.840.10008.5.1.4.1.1.4"


def base(rows, cols, position, manufacturer="SIEMENS"):
    ds = Dataset()
    ds.SOPClassUID = MR_IMAGE
    ds.SOPInstanceUID = generate_uid()
    ds.Modality = "MR"
    ds.Manufacturer = manufacturer
    ds.PatientName = "FIXTURE^SERIES"
    ds.PatientID = "FX1"
    ds.StudyInstanceUID = "1.2.3.4"
    ds.SeriesInstanceUID = "1.2.3.4.5"
    ds.ImageType = ["ORIGINAL", "PRIMARY", "OTHER"]
    ds.ImagePositionPatient = [f"{v:.4f}" for v in position]
    ds.ImageOrientationPatient = ["1", "0", "0", "0", "1", "0"]
    ds.PixelSpacing = ["2", "2"]
    ds.SliceThickness = "3"
    ds.Rows = rows
    ds.Columns = cols
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 1
    return ds


def save(ds, path, big_endian=False):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = ds.SOPClassUID
    meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    meta.TransferSyntaxUID = ExplicitVRBigEndian if big_endian else ExplicitVRLittleEndian
    ds.file_meta = meta
    ds.preamble = b"\0" * 128
    ds.is_little_endian = not big_endian
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)


def mosaic(folder, acq, filled_tiles, files=3, last_type="MOSAIC"):
    # 16 x 16 mosaics of 4 x 4 tiles; tile k of file i holds 100 * i + k + 1 where filled.
    for i in range(files):
        ds = base(16, 16, (-10.0, -20.0, 30.0))
        ds.ImageType = ["ORIGINAL", "PRIMARY", "M", "ND", last_type]
        ds.AcquisitionMatrix = acq
        img = np.zeros((16, 16), dtype="<i2")
        for k in range(filled_tiles):
            top, left = (k // 4) * 4, (k % 4) * 4
            img[top:top + 4, left:left + 4] = 100 * i + k + 1
        ds.PixelData = img.tobytes()
        save(ds, os.path.join(folder, f"m{i:02d}.dcm"))


def voxel_value(x, y, z, phase):
    # Unique over the 16 mm cube the plane series fill; SeriesLoaderTest computes the same.
    return round(x) + 16 * round(y) + 256 * round(z) + 4096 * phase


def plane(folder, layout):
    # Coronal (rows along +x, columns along -z, normal +y) or sagittal (rows along +y,
    # columns along -z, normal -x) series of 4 x 3 pixels (2 mm across, 3 mm down) in three
    # slices 4 mm apart, listed along or against the slice normal, phase after phase.
    # Each voxel holds voxel_value of its patient position (CT: stored 1024 higher).
    orient, order, modality, phases = layout.split(",")
    sagittal = orient == "sag"
    row = (0, 1, 0) if sagittal else (1, 0, 0)
    col = (0, 0, -1)
    normal = (-1, 0, 0) if sagittal else (0, 1, 0)
    start = (10.0, 1.0, 13.0) if sagittal else (1.0, 2.0, 13.0)
    steps = [0, 1, 2] if order == "along" else [2, 1, 0]
    name = 0
    for t in range(int(phases)):
        for s in steps:
            origin = [start[k] + 4 * s * normal[k] for k in range(3)]
            ds = base(3, 4, origin, manufacturer="FIXTURE")
            ds.Modality = modality
            if modality == "CT":
                ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
                ds.RescaleIntercept = "-1024"
                ds.RescaleSlope = "1"
                ds.SliceThickness = "4"
            else:
                ds.SliceThickness = "3"
                ds.SpacingBetweenSlices = "4"
            ds.ImageOrientationPatient = [str(v) for v in row + col]
            ds.PixelSpacing = ["3", "2"]
            img = np.zeros((3, 4), dtype="<i2")
            for j in range(3):
                for i in range(4):
                    p = [origin[k] + 2 * i * row[k] + 3 * j * col[k] for k in range(3)]
                    img[j, i] = voxel_value(*p, t) + (1024 if modality == "CT" else 0)
            ds.PixelData = img.tobytes()
            save(ds, os.path.join(folder, f"p{name:02d}.dcm"))
            name += 1


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == "mosaic":
        # argv[3]: the image type's last value, "MOSAIC" when absent.
        mosaic(folder, [0, 4, 4, 0], 6, last_type=sys.argv[3] if len(sys.argv) > 3 else "MOSAIC")
    elif kind == "mosaic-no-tile-size":
        mosaic(folder, [0, 0, 0, 0], 6)
    elif kind == "mosaic-empty":
        mosaic(folder, [0, 4, 4, 0], 0)
    elif kind == "big-endian":
        # One file of 2 x 2: 0xFFFF, 0x0102, 2, 0; slope from argv[3].
        ds = base(2, 2, (0.0, 0.0, 0.0), manufacturer="FIXTURE")
        ds.PixelRepresentation = 0
        ds.RescaleSlope = sys.argv[3]
        ds.RescaleIntercept = "0"
        ds.PixelData = np.array([0xFFFF, 0x0102, 2, 0], dtype=">u2").tobytes()
        save(ds, os.path.join(folder, "be.dcm"), big_endian=True)
    elif kind == "rgb":
        ds = base(1, 2, (0.0, 0.0, 0.0), manufacturer="FIXTURE")
        ds.SamplesPerPixel = 3
        ds.PhotometricInterpretation = "RGB"
        ds.PlanarConfiguration = 0
        ds.BitsAllocated = 8
        ds.BitsStored = 8
        ds.HighBit = 7
        ds.PixelRepresentation = 0
        ds.PixelData = bytes([255, 255, 255, 10, 20, 30])
        save(ds, os.path.join(folder, "rgb.dcm"))
    elif kind == "plane":
        plane(folder, sys.argv[3])
    elif kind == "diffusion":
        # Two phases of two slices, listed phase after phase, b = 1000 first, then b = 0.
        for t, b in enumerate([1000, 0]):
            for z in range(2):
                ds = base(2, 2, (0.0, 0.0, 3.0 * z), manufacturer="FIXTURE")
                ds.add_new(0x00189087, "FD", float(b))
                ds.PixelData = np.full(4, 10 * t + z + 1, dtype="<i2").tobytes()
                save(ds, os.path.join(folder, f"d{t}{z}.dcm"))
    else:
        sys.exit("unknown kind " + kind)


main()
