// The station dialog's part in the keyring: deleting a station whose key is kept offers to
// forget that key too, so that no key stays behind for a station the list no longer shows.
import { useEffect, useState } from 'preact/hooks';
import { maskedKeyOf } from './keyring';

/** The masked key kept for the station at `baseUrl`, or null (also while asking, and for a new station). */
export function useKeptKeyOf(baseUrl: string | null): string | null {
  const [maskedKey, setMaskedKey] = useState<string | null>(null);
  useEffect(() => {
    if (baseUrl === null) return;
    let current = true;
    void maskedKeyOf(baseUrl).then((masked) => current && setMaskedKey(masked));
    return () => {
      current = false;
    };
  }, [baseUrl]);
  return maskedKey;
}

interface Props {
  maskedKey: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

export function ForgetKeyOffer({ maskedKey, checked, onChange }: Props) {
  return (
    <label class="check-field">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.currentTarget.checked)} />
      <span>
        {'删除时同时忘记系统钥匙串中此站点的密钥（'}
        <code class="masked-key">{maskedKey}</code>
        {'）'}
      </span>
    </label>
  );
}
