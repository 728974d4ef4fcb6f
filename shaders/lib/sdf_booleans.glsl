// Boolean operations on signed distances:
//   float unionSDF(float a, float b)          a or b
//   float differenceSDF(float a, float b)     a with b cut away
//   float smoothUnionSDF(float a, float b, float k)
//       exponential smooth union of sharpness k, -log(e^(-k a) + e^(-k b)) / k;
//       far from both shapes it is capped at -log(0.0001) / k
//   float smoothUnionSDF_RG(float a, int groupA, float b, int groupB, float k,
//                           out int group, out float ratio)
//       the smooth union that also reports which shape is nearer (ties go to
//       A) and a blend ratio: 1 on shape A, 0 on shape B.
// Nothing has to be defined before the include.
#ifndef LIB_SDF_BOOLEANS_GLSL
#define LIB_SDF_BOOLEANS_GLSL

float unionSDF(float a, float b)
{
    return min(a, b);
}

float differenceSDF(float a, float b)
{
    return max(a, -b);
}

float smoothUnionSDF(float a, float b, float k)
{
    // -log(exp(-k a) + exp(-k b)) / k, written as the nearer distance less a
    // correction of at most log(2) / k, so that its rounding is small next to
    // the distance near a surface on every GPU.
    float nearer = min(a, b);
    float sum = exp(-k * (a - nearer)) + exp(-k * (b - nearer));
    return min(nearer - log(sum) / k, -log(0.0001) / k);
}

float smoothUnionSDF_RG(float a, int groupA, float b, int groupB, float k,
                        out int group, out float ratio)
{
    float dist = smoothUnionSDF(a, b, k);
    float dA = abs(dist - a);
    float dB = abs(dist - b);
    float sum = dA + dB;
    ratio = sum == 0.0 ? 0.0 : 1.0 - dA / sum;
    group = dA <= dB ? groupA : groupB;
    return dist;
}

#endif  // LIB_SDF_BOOLEANS_GLSL
