// Constants fixed at build time from build-settings.json (see vite.config.ts).
interface BuildSettings {
  product_name: string;
  version: string;
  app_identifier: string;
  db_passphrase: string;
  default_value_passphrase: string;
  device_passphrase_prefix: string;
  device_id_scramble_key: string;
  default_admin_password: string;
  maker_name: string;
  helpline: string;
}

declare const __BUILD_SETTINGS__: BuildSettings;

export const BUILD: BuildSettings = __BUILD_SETTINGS__;
